import { describe, expect, it } from "vitest";
import { applyDictionary, DEFAULT_DICTIONARY } from "./dictionary";

describe("applyDictionary", () => {
  it.each([
    ["next js rocks", "Next.js rocks"],
    ["I like NEXT JS a lot", "I like Next.js a lot"],
    ["  next js  ", "  Next.js  "],
    ["next js, then next js.", "Next.js, then Next.js."],
    ["nextjs stays", "nextjs stays"],
    ["unnext js", "unnext js"],
    ["next jsx", "next jsx"],
    ["a web hook for korvel", "a WebHook for Korvel"],
  ])("turns %j into %j", (text, expected) => {
    expect(applyDictionary(text, DEFAULT_DICTIONARY)).toBe(expected);
  });

  it("matches pattern characters literally and writes a replacement's $ as it is", () => {
    const dictionary = [{ spoken: "c++ x", replacement: "$1 cost" }];
    expect(applyDictionary("say c++ x now", dictionary)).toBe("say $1 cost now");
    expect(applyDictionary("say cxx x now", dictionary)).toBe("say cxx x now");
  });
});
