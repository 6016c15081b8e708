import { describe, expect, it } from "vitest";
import { TypedLineFollower } from "./typedLineFollower";

function enteredLines(keys: string): string[] {
  const lines: string[] = [];
  new TypedLineFollower((line) => lines.push(line)).feed(keys);
  return lines;
}

describe("TypedLineFollower", () => {
  it.each([
    ["plain keys", "echo hi\r", ["echo hi"]],
    ["a cursor key that moves nothing at the end", "echo hi\x1b[C!\r", ["echo hi!"]],
    ["Up recalls a line the keys never showed", "\x1b[A\r", [""]],
    ["keys typed after a recall edit the shell's line, not a new one", "\x1b[A --all\r", [""]],
    ["Down, in the keypad's form", "\x1bOB\r", [""]],
    ["Ctrl+R searches the history", "\x12ech\r", [""]],
    ["Ctrl+P", "\x10\r", [""]],
    ["Ctrl+U after a recall starts a line of the keys' own", "\x1b[A\x15echo x\r", ["echo x"]],
    ["the line after a recalled one is the keys' again", "\x1b[A\rls\r", ["", "ls"]],
  ])("%s", (_name, keys, lines) => {
    expect(enteredLines(keys)).toEqual(lines);
  });

  it("forgets a recall at a new prompt", () => {
    const lines: string[] = [];
    const follower = new TypedLineFollower((line) => lines.push(line));
    follower.feed("\x1b[A");
    follower.restart();
    follower.feed("pwd\r");
    expect(lines).toEqual(["pwd"]);
  });
});
