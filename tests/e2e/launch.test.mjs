// Launch arguments, the single running copy and deep links, in the real window.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, realpathSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { KORVEL_BIN, invoke, launch, makeProfile, recordEvents, recordedEvents, runBinary } from "./harness.mjs";

const OPEN_FOLDER = "korvel://open-folder";
const DEEP_LINK = "korvel://deep-link";

function folder(profile, name) {
  const dir = path.join(profile.root, name);
  mkdirSync(dir, { recursive: true });
  return realpathSync(dir);
}

// The application's visible windows on the test display.
async function appWindows() {
  const { stdout } = await promisify(execFile)("xdotool", ["search", "--onlyvisible", "--class", "korvel"]).catch(() => ({
    stdout: "",
  }));
  return stdout.trim().split("\n").filter(Boolean).sort();
}

// Starts the binary with `count` arguments of `size` letters each. More than 2 MB of arguments
// needs a larger stack limit than the default, and cannot pass through a program's own
// arguments on the way, so a shell makes them.
function startWithArguments(profile, count, size) {
  const script = `ulimit -s 65536 && a=$(head -c ${size} /dev/zero | tr '\\0' x) && set -- &&
    for i in $(seq ${count}); do set -- "$@" "$a"; done && exec "$0" "$@"`;
  return new Promise((resolve) => {
    const child = spawn("bash", ["-c", script, KORVEL_BIN], { env: { ...process.env, ...profile.env } });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    // A start that goes on as a copy of its own would never end by itself.
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

async function waitForEvents(driver, event, count) {
  await driver.wait(
    async () => (await recordedEvents(driver, event)).length >= count,
    20000,
    `fewer than ${count} "${event}" events arrived`,
  );
  return recordedEvents(driver, event);
}

describe("launch arguments and the single running copy", () => {
  const profile = makeProfile();
  let app;
  let project;

  before(async () => {
    project = folder(profile, "cold project");
    app = await launch({ profile, args: [project] });
    await recordEvents(app.driver, OPEN_FOLDER);
    await recordEvents(app.driver, DEEP_LINK);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  // Each second start below is followed by one that names a marker folder: once the marker
  // arrives, everything the start before it emitted has arrived too.
  let markers = 0;
  async function secondStart(args, options = {}) {
    const result = await runBinary({ profile, args, ...options });
    assert.equal(result.code, 0, result.stderr);
    return result;
  }
  async function foldersAfter(args, options) {
    const before = (await recordedEvents(app.driver, OPEN_FOLDER)).length;
    await secondStart(args, options);
    const marker = folder(profile, `marker-${++markers}`);
    await secondStart([marker]);
    const events = await waitForEvents(app.driver, OPEN_FOLDER, before + 1);
    const since = events.slice(before);
    assert.equal(since.at(-1), marker);
    return since.slice(0, -1);
  }

  // The folder is emitted before the page has loaded; the page's own listener, which opens it,
  // registers only later.
  it("delivers the start folder to a page that listens after it was emitted", async () => {
    await app.driver.wait(
      () =>
        app.driver.executeScript(`const s = window.__korvelTest.workspace.getState();
          return s.view === "workspace" && s.activeTab()?.panes[0]?.cwd === arguments[0];`, project),
      20000,
      "the start folder did not open as a workspace",
    );
  });

  it("hands a second start's folder to the running copy, which logs only the count", async () => {
    const second = folder(profile, "second & $(project)");
    const result = await secondStart(["-x", second]);
    assert.equal(result.stdout, "");
    const events = await waitForEvents(app.driver, OPEN_FOLDER, 1);
    assert.equal(events.at(-1), second);
    assert.match(app.log(), /\[focus\] single-instance: second launch \(3 args\) — focusing existing window\n/);
    assert.ok(!app.log().includes(second), "the arguments themselves are never logged");
  });

  it("resolves '.' and relative folders where the second start ran", async () => {
    const here = folder(profile, "typed here");
    folder(profile, "typed here/sub");
    assert.deepEqual(await foldersAfter(["."], { cwd: here }), [here]);
    assert.deepEqual(await foldersAfter(["sub"], { cwd: here }), [path.join(here, "sub")]);
  });

  it("emits nothing for a missing folder before an existing one, or an empty first argument", async () => {
    const existing = folder(profile, "existing");
    assert.deepEqual(await foldersAfter([path.join(profile.root, "missing"), existing]), []);
    assert.deepEqual(await foldersAfter(["", existing]), []);
  });

  it("hands 1.2 MB of arguments to the running copy and opens no second window", async () => {
    const windows = await appWindows();
    assert.equal(windows.length, 1);
    const result = await startWithArguments(profile, 12, 100000);
    assert.equal(result.code, 0, result.stderr);
    await app.driver.wait(async () => /second launch \(13 args\)/.test(app.log()), 20000, "the hand-over did not arrive");
    assert.deepEqual(await appWindows(), windows);
  });

  it("ends a start the running copy cannot take with a message, no window and no second owner", async () => {
    const windows = await appWindows();
    const result = await startWithArguments(profile, 50, 100000);
    assert.equal(result.code, 101);
    assert.match(result.stderr, /another copy of Korvel is running and did not take over this start: .*more than the running copy takes/);
    assert.deepEqual(await appWindows(), windows);
    // The running copy still holds the profile and takes the next start.
    const existing = folder(profile, "after the refused start");
    assert.deepEqual(await foldersAfter([existing]), [existing]);
  });

  it("hands a link to the page as a link, opening no folder and logging no token", async () => {
    const link = "korvelspace://auth?token=e2e-secret-token&state=s1";
    assert.deepEqual(await foldersAfter([link]), []);
    const links = await waitForEvents(app.driver, DEEP_LINK, 1);
    assert.deepEqual(links.at(-1), [link]);
    assert.deepEqual(await invoke(app.driver, "plugin:deep-link|get_current"), { ok: true, value: [link] });
    assert.ok(!app.log().includes("e2e-secret-token"));
  });
});

describe("deep-link scheme registration", () => {
  const profile = makeProfile();
  let app;
  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("has no current link after a start without one", async () => {
    assert.deepEqual(await invoke(app.driver, "plugin:deep-link|get_current"), { ok: true, value: null });
  });

  it("registers the scheme for the user at start", async () => {
    const { readFileSync } = await import("node:fs");
    const entry = readFileSync(path.join(profile.dataHome, "applications", "io.korvel.space-korvelspace.desktop"), "utf8");
    assert.match(entry, /^MimeType=x-scheme-handler\/korvelspace;$/m);
    assert.match(entry, /^Exec=".*korvel" %u$/m);
    const list = readFileSync(path.join(profile.configHome, "mimeapps.list"), "utf8");
    assert.match(list, /^x-scheme-handler\/korvelspace=io\.korvel\.space-korvelspace\.desktop$/m);
  });
});
