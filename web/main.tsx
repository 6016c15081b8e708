import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { frameParts } from "./seams";
import { ErrorBoundary } from "./boundary/ErrorBoundary";
import { AppRoot } from "./frame/AppRoot";
import { applyStartTheme } from "./frame/startTheme";
import { useWorkspaceStore } from "./workspace/store";
import "./terminal/frameParts";
import "./mail/frameParts";
import "./handoff/frameParts";
import "./memory/frameParts";
import "./editorView/frameParts";
import "./prompts/frameParts";
import "./checkpoints/frameParts";
import "./worktrees/frameParts";
import "./settings/frameParts";
import "./cloud/frameParts";
import "./voice/frameParts";
import "./assistant/frameParts";
import "./home/frameParts";
import "./preview/frameParts";
import "./synced/register";
import "./fleet/frameParts";
import { markStillPage } from "./art/artMotion";

window.addEventListener("error", (event) => {
  console.error("[window.error]", event.message, event.filename, event.lineno, event.error);
});
window.addEventListener("unhandledrejection", (event) => {
  console.error("[unhandledrejection]", event.reason);
});

void frameParts().loadAuthToken();
// The stored theme, not the default one, is the page's first frame.
applyStartTheme(useWorkspaceStore.getState().theme());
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
