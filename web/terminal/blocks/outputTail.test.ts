import { describe, expect, it } from "vitest";
import { OutputTail } from "./outputTail";

// A text with no repeating stretch, so a wrong cut cannot look right by chance.
const text = Array.from({ length: 3_000 }, (_, i) => `${i};`).join("");

function cut(whole: string, sizes: readonly number[]): string[] {
  const pieces: string[] = [];
  for (let at = 0, i = 0; at < whole.length; i++) {
    const size = sizes[i % sizes.length]!;
    pieces.push(whole.slice(at, at + size));
    at += size;
  }
  return pieces;
}

describe("OutputTail", () => {
  it.each([
    { limit: 1_000, sizes: [1] },
    { limit: 1_000, sizes: [7, 1, 300] },
    { limit: 1_000, sizes: [999, 1, 1_000, 1_001] },
    { limit: 1_000, sizes: [4_096] },
    { limit: 50_000, sizes: [13, 4_096] },
    { limit: 3, sizes: [2, 5] },
  ])(
    "keeps the newest $limit characters of pieces cut $sizes, read now and then or only at the end",
    ({ limit, sizes }) => {
      const pieces = cut(text, sizes);
      const readOften = new OutputTail(limit);
      const readAtEnd = new OutputTail(limit);
      let sent = "";
      pieces.forEach((piece, i) => {
        sent += piece;
        readOften.append(piece);
        readAtEnd.append(piece);
        if (i % 5 === 0) expect(readOften.text()).toBe(sent.slice(-limit));
        if (i % 3 === 0) expect(readOften.tail(600)).toBe(sent.slice(-limit).slice(-600));
      });
      expect(readAtEnd.tail(600)).toBe(text.slice(-limit).slice(-600));
      expect(readAtEnd.text()).toBe(text.slice(-limit));
      expect(readOften.text()).toBe(text.slice(-limit));
    },
  );

  it("is empty until text arrives, ignores empty pieces, and starts over on reset", () => {
    const tail = new OutputTail(10);
    expect([tail.text(), tail.tail(5)]).toEqual(["", ""]);
    tail.append("");
    tail.append("abc");
    tail.append("");
    expect(tail.text()).toBe("abc");
    tail.reset("0123456789abc");
    expect([tail.text(), tail.tail(2), tail.tail(50)]).toEqual(["3456789abc", "bc", "3456789abc"]);
    tail.append("d");
    expect(tail.text()).toBe("456789abcd");
  });

  it("says it was cut once more was given than it keeps, whether or not it was read between", () => {
    const tail = new OutputTail(10);
    tail.append("01234");
    tail.append("56789");
    expect(tail.cut()).toBe(false);
    tail.append("a");
    expect(tail.cut()).toBe(true);
    tail.text();
    expect(tail.cut()).toBe(true);
    tail.reset("short");
    expect(tail.cut()).toBe(false);
    tail.reset("0123456789ab");
    expect(tail.cut()).toBe(true);
  });
});
