// The editor core with its features and the syntax colouring of every language it knows, JSON's
// among them. The language services are left out (see monacoSetup.ts).
import.meta.glob("/node_modules/monaco-editor/esm/vs/basic-languages/*/*.contribution.js", { eager: true });
import { BrowserClipboardService } from "monaco-editor/esm/vs/platform/clipboard/browser/clipboardService.js";
import { registerJsonLanguage } from "./jsonLanguage";
export * from "monaco-editor/esm/vs/editor/edcore.main.js";

// In a WebKit view the editor's clipboard service starts a clipboard write on every click and
// key anywhere in the page, to finish it later within the same gesture if the user copies. This
// web view refuses those writes, so each keystroke of the whole application (terminals included)
// logged an error and left a cancelled promise unhandled once a diff had been shown. Without it,
// copying from the editor goes through the clipboard's writeText and its fallback.
BrowserClipboardService.prototype.installWebKitWriteTextWorkaround = () => {};

registerJsonLanguage();
