// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";

const calls = vi.hoisted(() => [] as string[]);
vi.mock("./delivery", () => ({
  sendMail: (_store: unknown, _env: unknown, from: string, to: string, body: string) => {
    calls.push(`send ${from} ${to} ${body}`);
    return Promise.resolve({});
  },
  releasePausedMail: () => (calls.push("release paused"), Promise.resolve(1)),
  releasePair: (_store: unknown, _env: unknown, key: string) => (calls.push(`release ${key}`), Promise.resolve(2)),
}));

const { deliverPair, sendFromUser, setMailPaused } = await import("./mailActions");
const { useMailStore } = await import("./mailStore");

beforeEach(() => {
  calls.length = 0;
  useMailStore.setState({ messages: [], paused: false });
});

describe("the user's mail actions", () => {
  it("pausing only sets the switch; unpausing sets it and then hands the paused notes to delivery", async () => {
    expect(await setMailPaused(true)).toBe(0);
    expect([useMailStore.getState().paused, calls]).toEqual([true, []]);
    expect((JSON.parse(localStorage.getItem("korvel.mail")!) as { paused: boolean }).paused).toBe(true);
    const released = setMailPaused(false);
    expect(useMailStore.getState().paused).toBe(false);
    expect(await released).toBe(1);
    expect(calls).toEqual(["release paused"]);
  });

  it("writes as the user and delivers one pair", async () => {
    await sendFromUser("claude-2", "hello");
    expect(await deliverPair("claude-1|claude-2")).toBe(2);
    expect(calls).toEqual(["send you claude-2 hello", "release claude-1|claude-2"]);
  });
});
