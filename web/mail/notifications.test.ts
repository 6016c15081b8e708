import { afterEach, describe, expect, it } from "vitest";
import { notificationSound, notifyDesktop } from "./notifications";

type Answer = (args: unknown) => unknown;

// The host's notification plugin as the page sees it: each command answers as given, or
// rejects with the host's message.
function installHost(answers: Record<string, Answer>) {
  const calls: [string, unknown][] = [];
  (globalThis as { window?: unknown }).window = {
    __KORVEL_IPC__: {
      invoke: async (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        const answer = answers[cmd.replace("plugin:notification|", "")];
        if (!answer) throw `Command ${cmd} not found`;
        return answer(args);
      },
      listen: async () => () => {},
    },
  };
  return calls;
}

const reject = (message: string) => () => {
  throw message;
};

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("notifyDesktop", () => {
  it.each<[string, Record<string, Answer>, string[]]>([
    [
      "sends at once while permission is granted",
      { is_permission_granted: () => true, notify: () => null },
      ["is_permission_granted", "notify"],
    ],
    [
      "asks for permission first when it is not granted",
      { is_permission_granted: () => false, request_permission: () => "granted", notify: () => null },
      ["is_permission_granted", "request_permission", "notify"],
    ],
    [
      "sends nothing when permission is denied",
      { is_permission_granted: () => false, request_permission: () => "denied", notify: () => null },
      ["is_permission_granted", "request_permission"],
    ],
    [
      "sends nothing when the permission check fails",
      { is_permission_granted: reject("no bus"), notify: () => null },
      ["is_permission_granted"],
    ],
    [
      "swallows a notification the host could not show",
      { is_permission_granted: () => true, notify: reject("Could not show the notification: gone") },
      ["is_permission_granted", "notify"],
    ],
  ])("%s", async (_, answers, commands) => {
    const calls = installHost(answers);
    await expect(notifyDesktop("Claude needs your input", "Work", "message-new-instant")).resolves.toBeUndefined();
    expect(calls.map(([cmd]) => cmd)).toEqual(commands.map((c) => `plugin:notification|${c}`));
    const notify = calls.find(([cmd]) => cmd.endsWith("|notify"));
    if (notify)
      expect(notify[1]).toEqual({ title: "Claude needs your input", body: "Work", sound: "message-new-instant" });
  });

  it("sends no sound when none is given", async () => {
    const calls = installHost({ is_permission_granted: () => true, notify: () => null });
    await notifyDesktop("Mail from claude-1", "Done");
    expect(calls.at(-1)).toEqual(["plugin:notification|notify", { title: "Mail from claude-1", body: "Done" }]);
  });

  it("settles quietly outside the host window", async () => {
    await expect(notifyDesktop("T", "B")).resolves.toBeUndefined();
  });
});

describe("notificationSound", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15", "C:\\Windows\\Media\\Windows Notify.wav"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", "Ping"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "message-new-instant"],
    ["", "message-new-instant"],
  ])("%s", (userAgent, sound) => {
    expect(notificationSound(userAgent)).toBe(sound);
  });
});
