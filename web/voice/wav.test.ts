import { describe, expect, it } from "vitest";
import { encodeWav } from "./wav";

describe("encodeWav", () => {
  it("writes the header of 16,000 Hz mono 16-bit PCM", () => {
    const wav = encodeWav([0, 0, 0]);
    const view = new DataView(wav.buffer);
    const ascii = (at: number) => String.fromCharCode(...wav.subarray(at, at + 4));
    expect(wav.length).toBe(44 + 6);
    expect([ascii(0), ascii(8), ascii(12), ascii(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    const fields: [number, 2 | 4, number][] = [
      [4, 4, 36 + 6],
      [16, 4, 16],
      [20, 2, 1],
      [22, 2, 1],
      [24, 4, 16000],
      [28, 4, 32000],
      [32, 2, 2],
      [34, 2, 16],
      [40, 4, 6],
    ];
    for (const [offset, size, value] of fields)
      expect(size === 4 ? view.getUint32(offset, true) : view.getUint16(offset, true), `offset ${offset}`).toBe(value);
  });

  it.each([
    [1.0, 32767],
    [-1.0, -32768],
    [0.5, 16383],
    [-0.5, -16384],
    [0, 0],
    [1.5, 32767],
    [-7, -32768],
  ])("writes %f as %i", (sample, written) => {
    expect(new DataView(encodeWav([sample]).buffer).getInt16(44, true)).toBe(written);
  });
});
