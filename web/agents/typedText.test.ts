import { describe, expect, it } from "vitest";
import {
  blankControlCharacters,
  blankControlsKeepingLineFeeds,
  blankLineBreaks,
  flattenLineBreaks,
  isSafeTypedLine,
} from "./typedText";

// The same inputs through each way of typing: a line for an agent is refused, a word is
// blanked, keys keep a lone CR as Enter, a path on one line loses only its line breaks, and a
// message keeps only its line feeds.
describe("text typed on the user's behalf", () => {
  it.each([
    // text, line is safe, as a word, as keys, on one line, as a message
    ["plain words", true, "plain words", "plain words", "plain words", "plain words"],
    ["a\r\nb", false, "a b", "a b", "a b", "a\nb"],
    ["a\nb", false, "a b", "a b", "a b", "a\nb"],
    ["a\rb", false, "a b", "a\rb", "a b", "a b"],
    ["run\r", false, "run", "run\r", "run ", "run "],
    ["a\tb", false, "a b", "a\tb", "a\tb", "a b"],
    ["^C\x03 ^U\x15", false, "^C  ^U", "^C\x03 ^U\x15", "^C\x03 ^U\x15", "^C  ^U "],
    ["left\x1b[D", false, "left [D", "left\x1b[D", "left\x1b[D", "left [D"],
    ["del\x7f", false, "del", "del\x7f", "del\x7f", "del "],
    ["csi\x9bA", false, "csi A", "csi\x9bA", "csi\x9bA", "csi A"],
    ["nel\x85", false, "nel", "nel\x85", "nel\x85", "nel "],
    ["  padded  ", true, "padded", "  padded  ", "  padded  ", "  padded  "],
    [
      "caf\u00e9 \u00a0ok",
      true,
      "caf\u00e9 \u00a0ok",
      "caf\u00e9 \u00a0ok",
      "caf\u00e9 \u00a0ok",
      "caf\u00e9 \u00a0ok",
    ],
  ])("%j", (text, safe, word, keys, oneLine, message) => {
    expect(isSafeTypedLine(text)).toBe(safe);
    expect(blankControlCharacters(text)).toBe(word);
    expect(flattenLineBreaks(text)).toBe(keys);
    expect(blankLineBreaks(text)).toBe(oneLine);
    expect(blankControlsKeepingLineFeeds(text)).toBe(message);
  });

  it("blanks every control character of a word, and nothing else", () => {
    for (let code = 0; code <= 0xa0; code++) {
      const ch = String.fromCharCode(code);
      const control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
      expect(blankControlCharacters(`a${ch}b`)).toBe(control ? "a b" : `a${ch}b`);
      expect(isSafeTypedLine(`a${ch}b`)).toBe(!control && ch !== "@");
      expect(blankControlsKeepingLineFeeds(`a${ch}b`)).toBe(control && ch !== "\n" ? "a b" : `a${ch}b`);
    }
  });
});
