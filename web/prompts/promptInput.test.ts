import { afterEach, describe, expect, it } from "vitest";
import { registerPaneInput } from "../terminal/paneRegistries";
import { insertPrompt } from "./promptInput";

const stops: (() => void)[] = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

describe("inserting a prompt", () => {
  it("answers false for a pane without a terminal", () => {
    expect(insertPrompt("pane-none", "hello")).toBe(false);
  });

  it.each([
    ["line breaks of every kind", "one\ntwo\r\nthree", "one two three"],
    ["a lone CR, which would press Enter", "run this\rrm -rf x", "run this rm -rf x"],
    ["escape and ^U, which would edit the line", "keep\x1b[2K\x15this", "keep [2K this"],
    ["surrounding blank lines", "\n\nbody\n\n", "body"],
  ])("types %s as one line of blanks", (_name, content, typed) => {
    const received: string[] = [];
    stops.push(registerPaneInput("pane-1", (text) => received.push(text)));
    expect(insertPrompt("pane-1", content)).toBe(true);
    expect(received).toEqual([typed]);
  });
});
