import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { DEFAULT_THEME_NAME, applyTheme, themeOrDefault } from "./shell/theme";
import { BridgeCheck } from "./shell/BridgeCheck";

applyTheme(themeOrDefault(DEFAULT_THEME_NAME));

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <BridgeCheck />
    </StrictMode>,
  );
}
