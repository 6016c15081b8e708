// The interface, terminal and display fonts, bundled into the assets: the content policy
// admits no font from outside the application.
import "@fontsource/inter/400.css";
import "@fontsource/inter/500.css";
import "@fontsource/inter/600.css";
import "@fontsource/inter/700.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/700.css";
import "@fontsource/fraunces/400.css";
import "@fontsource/fraunces/600.css";
