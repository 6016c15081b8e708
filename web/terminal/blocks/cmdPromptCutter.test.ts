import { describe, expect, it } from "vitest";
import { BlockTracker } from "./blockTracker";

function cmd() {
  const t = new BlockTracker({ hasIntegration: false, now: () => 5 });
  const blocks = () =>
    t.snapshot().blocks.map((b) => ({ command: b.command, output: b.output, exitCode: b.exitCode, state: b.state }));
  return { t, blocks };
}

const session = "C:\\work> dir\r\n listing 1\r\n listing 2\r\nC:\\work>";
const expected = [{ command: "dir", output: " listing 1\n listing 2", exitCode: null, state: "done" }];

describe("BlockTracker for cmd.exe", () => {
  it("cuts C:\\work> dir, its listing and the next prompt into one block with an unknown exit code", () => {
    const { t, blocks } = cmd();
    t.push(session);
    expect(blocks()).toEqual(expected);
    expect(t.hasSeenMarkers()).toBe(false);
  });

  it.each(Array.from({ length: session.length - 1 }, (_, i) => i + 1))("gives the same block when cut at %s", (at) => {
    const { t, blocks } = cmd();
    t.push(session.slice(0, at));
    t.push(session.slice(at));
    expect(blocks()).toEqual(expected);
  });

  it("keeps the blank between words of a command typed across chunks", () => {
    const { t, blocks } = cmd();
    t.push("C:\\work> echo ");
    t.push("hi\r\nhi\r\nC:\\work>");
    expect(blocks()).toEqual([{ command: "echo hi", output: "hi", exitCode: null, state: "done" }]);
  });

  it("cuts several prompts of one chunk; an empty line at a prompt makes no block", () => {
    const { t, blocks } = cmd();
    t.push("C:\\a>\r\nC:\\a> cd b\r\nC:\\a\\b> ver\r\nVersion 10\r\nC:\\a\\b>");
    expect(blocks().map((b) => [b.command, b.output])).toEqual([
      ["cd b", ""],
      ["ver", "Version 10"],
    ]);
  });

  it("cuts an unfinished prompt longer than 300 characters as text", () => {
    const { t, blocks } = cmd();
    t.push("C:\\w> type x\r\n");
    t.push(`C:\\${"d".repeat(400)}`);
    expect(blocks()[0]?.output).toBe(`C:\\${"d".repeat(400)}`);
  });

  it("cuts at most 1,000 prompts of a chunk into blocks", () => {
    const { t, blocks } = cmd();
    t.push(Array.from({ length: 1_200 }, (_, i) => `C:\\w> echo ${i}\r\n${i}\r\n`).join(""));
    const list = blocks();
    expect(list).toHaveLength(500);
    expect(list[list.length - 1]?.command).toBe("echo 999");
  });
});
