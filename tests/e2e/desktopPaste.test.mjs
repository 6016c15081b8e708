// Dictated text typed into other programs on a Linux desktop, with the application started in a
// Wayland session: a real headless Wayland compositor runs beside the X server and the
// application gets both WAYLAND_DISPLAY and DISPLAY, as a user's session gives them. It must
// still open its window on X11 (where typing into other programs and the global shortcut work),
// then paste into an xterm and into another program's GTK entry, and give the clipboard back.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { invoke, launch, makeProfile, setUpMs, sleep, visibleWindowOf } from "./harness.mjs";

const run = promisify(execFile);
const WAYLAND_SOCKET = "wayland-korvel-test";

async function waitFor(what, condition, ms = setUpMs(15000)) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// A program started for the test, ended with it.
function startProgram(command, args, env) {
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  return {
    child,
    output: () => output,
    stop() {
      if (child.exitCode === null) child.kill("SIGTERM");
    },
  };
}

// The X programs here run on the X server only, whatever the session around the test holds.
const xEnv = () => {
  const env = { ...process.env, GDK_BACKEND: "x11" };
  delete env.WAYLAND_DISPLAY;
  return env;
};

// The clipboard's text as another X program reads it, or null when nobody offers one.
async function clipboardText() {
  try {
    const { stdout } = await run("xclip", ["-selection", "clipboard", "-o"], { env: xEnv(), timeout: 5000 });
    return stdout;
  } catch {
    return null;
  }
}

// Puts `text` on the clipboard from another program, as the user's last copy would be.
async function copyElsewhere(text) {
  const xclip = spawn("xclip", ["-selection", "clipboard", "-i"], { env: xEnv(), stdio: ["pipe", "ignore", "ignore"] });
  xclip.stdin.end(text);
  await waitFor("the copied text", async () => (await clipboardText()) === text);
}

// Hands the keyboard to X window `id`: there is no window manager here to do it on a click.
async function focusWindow(id) {
  await run("xdotool", ["windowfocus", "--sync", id], { env: xEnv(), timeout: 10000 });
  await waitFor("the focus", async () => (await run("xdotool", ["getwindowfocus"], { env: xEnv() })).stdout.trim() === id);
}

// A GTK window with one entry that writes its text to `file` whenever it changes.
const GTK_ENTRY = `
import sys, gi
gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gtk, GdkX11
out = sys.argv[1]
window = Gtk.Window(title="korvel-test-entry")
entry = Gtk.Entry()
def changed(widget):
    with open(out, "w") as f:
        f.write(widget.get_text())
entry.connect("changed", changed)
window.add(entry)
window.show_all()
def shown(*_):
    print(window.get_window().get_xid(), flush=True)
    return False
from gi.repository import GLib
GLib.idle_add(shown)
Gtk.main()
`;

describe("dictated text on a Linux desktop, started in a Wayland session", () => {
  const profile = makeProfile();
  let compositor;
  let app;
  const programs = [];

  before(async () => {
    compositor = startProgram(
      "weston",
      ["--backend=headless-backend.so", `--socket=${WAYLAND_SOCKET}`, "--idle-time=0", "--no-config"],
      { ...process.env, ...profile.env },
    );
    await waitFor("the Wayland compositor's socket", () => existsSync(path.join(profile.runtimeDir, WAYLAND_SOCKET)));
    const env = { WAYLAND_DISPLAY: WAYLAND_SOCKET, GDK_BACKEND: undefined, XDG_SESSION_TYPE: "wayland" };
    app = await launch({ profile, env });
  });

  after(async () => {
    for (const program of programs) program.stop();
    await app?.stop();
    compositor?.stop();
    profile.remove();
  });

  const inject = (text) => invoke(app.driver, "inject_text", { text, restoreDelayMs: 300 });

  it("opens its window on the X server", async () => {
    const pid = app.hostPid();
    assert.ok(pid, "the application's process");
    await waitFor("the application's X window", async () => (await visibleWindowOf(pid)) !== "");
  });

  it("types into an xterm with the keys a terminal pastes with, and gives the clipboard back", async () => {
    const typed = path.join(profile.root, "xterm-typed");
    // Raw input: the bytes reach the program as they are typed, no line needed.
    const script = `stty -icanon -echo; head -c 14 > '${typed}'`;
    const xterm = startProgram("xterm", ["-title", "korvel-test-xterm", "-e", "sh", "-c", script], xEnv());
    programs.push(xterm);
    const id = await waitFor("the xterm's window", async () => {
      const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(xterm.child.pid)], {
        env: xEnv(),
      }).catch(() => ({ stdout: "" }));
      return stdout.trim().split("\n").filter(Boolean).pop();
    });
    await copyElsewhere("copied before");
    await focusWindow(id);

    const answer = await inject("dictated words");
    assert.equal(answer.ok, true, answer.error);
    await waitFor("the text in the xterm", () => existsSync(typed) && readFileSync(typed, "utf8").length >= 14);
    assert.equal(readFileSync(typed, "utf8"), "dictated words");
    await waitFor("the clipboard back", async () => (await clipboardText()) === "copied before");
  });

  it("pastes into another program's GTK entry, and gives the clipboard back", async () => {
    const typed = path.join(profile.root, "entry-typed");
    writeFileSync(typed, "");
    // The system's Python, which the distribution's GTK bindings belong to.
    const entry = startProgram("/usr/bin/python3", ["-c", GTK_ENTRY, typed], xEnv());
    programs.push(entry);
    const id = await waitFor("the entry's window", () => {
      assert.equal(entry.child.exitCode, null, `the entry's program ended: ${entry.output()}`);
      return entry.output().trim().split("\n")[0]?.match(/^\d+$/)?.[0];
    });
    await copyElsewhere("copied earlier");
    await focusWindow(id);

    const answer = await inject("next js rocks");
    assert.equal(answer.ok, true, answer.error);
    await waitFor("the text in the entry", () => readFileSync(typed, "utf8") === "next js rocks");
    await waitFor("the clipboard back", async () => (await clipboardText()) === "copied earlier");
  });
});
