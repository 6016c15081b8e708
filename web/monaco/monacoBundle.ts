// The editor core with its features and the syntax colouring of every language it knows. The
// language services are left out (see monacoSetup.ts).
import.meta.glob("/node_modules/monaco-editor/esm/vs/basic-languages/*/*.contribution.js", { eager: true });
export * from "monaco-editor/esm/vs/editor/edcore.main.js";
