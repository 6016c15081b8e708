import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { DEFAULT_THEME_NAME, applyTheme, themeOrDefault } from "./theme";
import { frameParts } from "./seams";
import { ErrorBoundary } from "./frame/panes/ErrorBoundary";
import { AppRoot } from "./frame/AppRoot";
import "./terminal/frameParts";
import { markStillPage } from "./art/artMotion";

window.addEventListener("error", (event) => {
  console.error("[window.error]", event.message, event.filename, event.lineno, event.error);
});
window.addEventListener("unhandledrejection", (event) => {
  console.error("[unhandledrejection]", event.reason);
});

void frameParts().loadAuthToken();
applyTheme(themeOrDefault(DEFAULT_THEME_NAME));
markStillPage();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ErrorBoundary variant="app">
        <AppRoot />
      </ErrorBoundary>
    </StrictMode>,
  );
}
