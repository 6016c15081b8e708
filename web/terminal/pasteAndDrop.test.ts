import { execFileSync } from "node:child_process";

import { describe, expect, it, vi } from "vitest";

import { droppedText, dropInputText, routeDroppedText } from "./dropRouting";
import { PASTE_IMAGE_MAX_BYTES, pasteImage, type PasteEventLike, type PasteImageOptions } from "./pasteImage";
import { killAllPtys, livePtyCount, registerPty } from "./pty/ptyRegistry";
import { focusPaneTerminal, registerPaneFocus, registerPaneInput, sendPaneInput } from "./paneRegistries";

function pasteOf(items: { kind: string; type: string; file?: Blob }[]) {
  const event = {
    clipboardData: {
      items: items.map((item) => ({ kind: item.kind, type: item.type, getAsFile: () => item.file ?? null })),
    },
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  };
  return event satisfies PasteEventLike;
}

function options(change: Partial<PasteImageOptions> = {}) {
  const saved: { name: string; size: number; folder?: string }[] = [];
  const typed: string[] = [];
  const notes: string[] = [];
  const all: PasteImageOptions = {
    cwd: "/work/app",
    now: () => 1_700_000_000_123,
    save: async (name, bytes, folder) => {
      saved.push({ name, size: bytes.length, folder });
      return { path: `${folder}/.korvel/${name}` };
    },
    inject: (text) => {
      typed.push(text);
      return true;
    },
    note: (text) => notes.push(text),
    ...change,
  };
  return { all, saved, typed, notes };
}

const png = (size = 4) => new Blob([new Uint8Array(size)], { type: "image/png" });

describe("pasteImage", () => {
  it("leaves a text paste to the terminal", async () => {
    const event = pasteOf([
      { kind: "string", type: "text/plain" },
      { kind: "file", type: "application/pdf", file: png() },
    ]);
    const { all, saved } = options();
    expect(await pasteImage(event, all)).toBe("ignored");
    expect(event.preventDefault).not.toHaveBeenCalled();
    expect(saved).toEqual([]);
  });

  it("saves the image into the pane's folder and types its path without Enter", async () => {
    const event = pasteOf([
      { kind: "string", type: "text/html" },
      { kind: "file", type: "image/jpeg", file: png(10) },
    ]);
    const { all, saved, typed } = options({ now: () => 1_800_000_000_999 });
    expect(await pasteImage(event, all)).toBe("pasted");
    expect(event.preventDefault).toHaveBeenCalled();
    expect(event.stopPropagation).toHaveBeenCalled();
    expect(saved).toEqual([{ name: "paste-1800000000.jpg", size: 10, folder: "/work/app" }]);
    expect(typed).toEqual(["See the screenshot at /work/app/.korvel/paste-1800000000.jpg"]);
  });

  it("gives two pastes within one second files of their own", async () => {
    const { all, saved } = options({ now: () => 1_900_000_000_100 });
    await pasteImage(pasteOf([{ kind: "file", type: "image/png", file: png() }]), all);
    await pasteImage(pasteOf([{ kind: "file", type: "image/png", file: png() }]), {
      ...all,
      now: () => 1_900_000_000_900,
    });
    await pasteImage(pasteOf([{ kind: "file", type: "image/png", file: png() }]), {
      ...all,
      now: () => 1_900_000_001_000,
    });
    expect(saved.map((s) => s.name)).toEqual([
      "paste-1900000000.png",
      "paste-1900000000-2.png",
      "paste-1900000001.png",
    ]);
  });

  it("refuses an image over 20 MB and saves nothing", async () => {
    const event = pasteOf([{ kind: "file", type: "image/png", file: png(25 * 1024 * 1024) }]);
    const { all, saved, notes } = options();
    expect(await pasteImage(event, all)).toBe("failed");
    expect(event.preventDefault).toHaveBeenCalled();
    expect(saved).toEqual([]);
    expect(notes).toEqual(["That image is 25 MB. Pastes over 20 MB are refused; save it and give the agent the path."]);
    expect(PASTE_IMAGE_MAX_BYTES).toBe(20 * 1024 * 1024);
  });

  it.each([
    [
      "a path that cannot be typed safely",
      { save: async () => ({ path: "/home/u@h/.korvel/p.png" }) },
      "Saved the screenshot to /home/u@h/.korvel/p.png, but that path cannot be typed safely into the agent. Paste the path yourself.",
    ],
    [
      "a pane without a terminal",
      { inject: () => false, now: () => 1_600_000_000_000 },
      "Saved the screenshot to /work/app/.korvel/paste-1600000000.png, but the terminal is not ready to receive it.",
    ],
    [
      "a save that fails",
      { save: async () => Promise.reject(new Error("The disk is full.")) },
      "The screenshot could not be saved: The disk is full.",
    ],
  ])("notes %s", async (_name, change, note) => {
    const { all, notes } = options({ now: () => 1_700_000_000_000, ...change });
    expect(await pasteImage(pasteOf([{ kind: "file", type: "image/png", file: png() }]), all)).toBe("failed");
    expect(notes).toEqual([note]);
  });
});

describe("drops", () => {
  const source = (data: Record<string, string>) => ({ getData: (format: string) => data[format] ?? "" });

  it.each([
    [{ "text/uri-list": "# comment\r\n\r\nfile:///C:/work/a.txt\r\nfile:///b" }, "C:/work/a.txt"],
    [{ "text/uri-list": "file:///home/u/my%20file.txt" }, "/home/u/my file.txt"],
    [{ "text/uri-list": "file:///bad%E0%A4%A" }, "file:///bad%E0%A4%A"],
    [{ "text/uri-list": "https://example.com/x" }, "https://example.com/x"],
    [{ "text/plain": "  some text \n" }, "some text"],
    [{}, undefined],
  ])("%o gives %j", (data, text) => {
    expect(droppedText(source(data))).toBe(text);
  });

  it.each([
    [undefined, { ptyExited: false, hasPty: true }, "ignore"],
    ["/a", { ptyExited: true, hasPty: true }, "notice"],
    ["/a", { ptyExited: false, hasPty: false }, "notice"],
    ["/a", { ptyExited: false, hasPty: true }, "write"],
  ] as const)("%j with %o routes to %s", (text, state, route) => {
    expect(routeDroppedText(text, state)).toBe(route);
  });

  it.each([
    // A plain word is typed as it is, in every shell.
    ["/work/a.txt", "posix", "/work/a.txt"],
    ["C:/work/a.txt", "cmd", "C:/work/a.txt"],
    ["/work/my file.txt", "posix", "'/work/my file.txt'"],
    ["/work/my file.txt", "powershell", '"/work/my file.txt"'],
    ["/work/my file.txt", "cmd", '"/work/my file.txt"'],
    // Nothing in the name is substituted or run when the line is entered.
    ["~/my $(id) file.txt", "posix", "'~/my $(id) file.txt'"],
    ["/tmp/a`id`b", "posix", "'/tmp/a`id`b'"],
    ["/tmp/$HOME", "posix", "'/tmp/$HOME'"],
    ['/tmp/say "hi".txt', "posix", `'/tmp/say "hi".txt'`],
    ["/tmp/it's.txt", "posix", "'/tmp/it'\\''s.txt'"],
    ["/tmp/a;rm -rf x", "posix", "'/tmp/a;rm -rf x'"],
    ["C:\\my $(id) `x` file.txt", "powershell", '"C:\\my `$(id) ``x`` file.txt"'],
    ['C:\\a"b c', "cmd", '"C:\\ab c"'],
    // Several paths in one text stay one argument on one line.
    ["/work/one file\n/work/two", "posix", "'/work/one file /work/two'"],
    // A line break would run the first line; tab and ESC would act as keys.
    ["make\nmake install", "posix", "'make make install'"],
    ["a\tb\x1b[Ac", "cmd", '"a b [Ac"'],
    ["\n", "posix", ""],
  ] as const)("types %j into a %s shell as %s", (text, kind, typed) => {
    expect(dropInputText(text, kind)).toBe(typed);
  });

  // What the real shell makes of the typed text: the dropped name as one argument, nothing run.
  it.each([
    ["bash", ["--norc", "--noprofile"]],
    ["zsh", ["-f"]],
  ])("%s reads each dropped name back as it was", (shell, noStartupFiles) => {
    const names = ["~/my $(id) file.txt", "a`id`b", 'say "hi" $HOME', "it's", "a b\tc", "/plain/path.txt", "*"];
    const line = names.map((name) => dropInputText(name, "posix")).join(" ");
    const out = execFileSync(shell, [...noStartupFiles, "-c", `printf '%s|' ${line}`], {
      encoding: "utf8",
      env: { ...process.env, HOME: "/nonexistent" },
    });
    expect(out).toBe(names.map((name) => name.replace("\t", " ")).join("|") + "|");
    expect(out).not.toMatch(/uid=/);
  });
});

describe("registries", () => {
  it("calls every writer of a pane in order and drops the pane with its last writer", () => {
    const got: string[] = [];
    const offA = registerPaneInput("p", (t) => got.push(`a:${t}`));
    const offB = registerPaneInput("p", (t) => got.push(`b:${t}`));
    expect(sendPaneInput("p", "x")).toBe(true);
    offA();
    expect(sendPaneInput("p", "y")).toBe(true);
    offB();
    expect(sendPaneInput("p", "z")).toBe(false);
    expect(got).toEqual(["a:x", "b:x", "b:y"]);
  });

  it("removes a focus function only while it is still the registered one", () => {
    const calls: string[] = [];
    const offOld = registerPaneFocus("p", () => calls.push("old"));
    registerPaneFocus("p", () => calls.push("new"));
    offOld();
    expect(focusPaneTerminal("p")).toBe(true);
    expect(calls).toEqual(["new"]);
  });

  it("kills every live session on unload, carrying on past failures", () => {
    const killed: string[] = [];
    registerPty({ kill: () => Promise.reject(new Error("gone")).finally(() => killed.push("a")) });
    registerPty({
      kill: () => {
        throw new Error("sync");
      },
    });
    const off = registerPty({ kill: async () => void killed.push("c") });
    registerPty({ kill: async () => void killed.push("d") });
    off();
    killAllPtys();
    expect(livePtyCount()).toBe(0);
    return Promise.resolve().then(() => expect(killed.sort()).toEqual(["a", "d"]));
  });
});
