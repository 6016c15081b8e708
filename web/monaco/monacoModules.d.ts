// The bundle's entry carries no declarations of its own; it is the editor's public API.
declare module "monaco-editor/esm/vs/editor/edcore.main.js" {
  export * from "monaco-editor";
}

declare module "monaco-editor/esm/vs/platform/clipboard/browser/clipboardService.js" {
  export const BrowserClipboardService: { prototype: { installWebKitWriteTextWorkaround(): void } };
}

declare module "monaco-editor/esm/vs/language/json/tokenization.js" {
  import type { languages } from "monaco-editor";
  export function createTokenizationSupport(supportComments: boolean): languages.TokensProvider;
}
