// JSON's colouring: the library's own JSON tokenizer, registered without the JSON language
// service, whose worker this page does not load (the editor worker serves every file). The
// tokenizer runs on the page and needs nothing but the library itself.
import { createTokenizationSupport } from "monaco-editor/esm/vs/language/json/tokenization.js";
import { languages } from "monaco-editor/esm/vs/editor/edcore.main.js";

export const JSON_LANGUAGE_ID = "json";

export function registerJsonLanguage(): void {
  if (languages.getLanguages().some((language) => language.id === JSON_LANGUAGE_ID)) return;
  languages.register({
    id: JSON_LANGUAGE_ID,
    extensions: [".json", ".bowerrc", ".jshintrc", ".jscsrc", ".eslintrc", ".babelrc", ".har"],
    aliases: ["JSON", "json"],
    mimetypes: ["application/json"],
  });
  languages.setTokensProvider(JSON_LANGUAGE_ID, createTokenizationSupport(true));
  languages.setLanguageConfiguration(JSON_LANGUAGE_ID, {
    wordPattern: /(-?\d*\.\d\w*)|([^[{\]}:",\s]+)/g,
    comments: { lineComment: "//", blockComment: ["/*", "*/"] },
    brackets: [
      ["{", "}"],
      ["[", "]"],
    ],
    autoClosingPairs: [
      { open: "{", close: "}", notIn: ["string"] },
      { open: "[", close: "]", notIn: ["string"] },
      { open: '"', close: '"', notIn: ["string"] },
    ],
  });
}
