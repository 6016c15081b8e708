// The browser preview, given to the frame's browser panes and the rail's "Browser" panel.
// Imported once before the root renders.
import { provideFrameParts } from "../seams";
import { BrowserPane } from "./BrowserPane";

provideFrameParts({ BrowserPreview: BrowserPane });
