// Drives the real host window through WebKitWebDriver. Every launch gets a profile of its
// own (home, data, config, cache and runtime folders in a temporary folder), so tests never
// share state with each other or with the user running them.

import { execFile, spawn } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { Builder } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(here, "../..");
export const KORVEL_BIN = process.env.KORVEL_BIN ?? path.join(REPO, "build", "korvel");
// Every start under test: a GTK or WebKit call off the main thread ends the application at once.
export const TEST_HOST_ENV = { KORVEL_THREAD_CHECKS: "1" };

// The software renderer's compiled shaders, shared by every profile as a user's cache is shared
// by every start: in a fresh cache each window start compiled them again, a good part of a second
// of processor time. Mesa keeps the folder safe for processes side by side.
const SHADER_CACHE = path.join(REPO, "build", "e2e-shader-cache");

export function makeProfile() {
  const root = mkdtempSync(path.join(tmpdir(), "korvel-e2e-"));
  const dirs = {
    root,
    home: path.join(root, "home"),
    dataHome: path.join(root, "home", ".local", "share"),
    configHome: path.join(root, "home", ".config"),
    cacheHome: path.join(root, "home", ".cache"),
    runtimeDir: path.join(root, "run"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  // With KORVEL_PROFILE_NO_ANIMATIONS=1 the profile's GTK settings turn animations off, which the
  // web engine reports to the page as reduced motion, so the background art stands still. The
  // benchmarks' smoke run sets it: composited in software, the moving art costs each window about
  // a fifth of a processor, and the smoke's windows run side by side. Full-size runs keep the art.
  if (process.env.KORVEL_PROFILE_NO_ANIMATIONS === "1") {
    mkdirSync(path.join(dirs.configHome, "gtk-3.0"), { recursive: true });
    writeFileSync(path.join(dirs.configHome, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
  }
  return {
    ...dirs,
    appData: path.join(dirs.dataHome, "io.korvel.space"),
    env: {
      HOME: dirs.home,
      XDG_DATA_HOME: dirs.dataHome,
      XDG_CONFIG_HOME: dirs.configHome,
      XDG_CACHE_HOME: dirs.cacheHome,
      XDG_RUNTIME_DIR: dirs.runtimeDir,
      MESA_SHADER_CACHE_DIR: SHADER_CACHE,
    },
    // The web view's helper processes may still be writing their caches as they exit, so
    // removing it is best effort: a helper process that outlives the app for a moment must not
    // fail the test that used the profile.
    remove() {
      try {
        rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
      } catch (error) {
        console.warn(`[e2e] left ${root} behind: ${error.message}`);
      }
    },
  };
}

// A handler for web addresses in the profile, standing in for the user's browser: a desktop
// entry that is the default for http, https and korvelvoice and only writes down what it was
// given. Install it before the launch. Returns a reader of the addresses it received, in order.
export function installStubBrowser(profile) {
  const opened = path.join(profile.root, "opened.txt");
  const script = path.join(profile.root, "opener.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const apps = path.join(profile.dataHome, "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    path.join(apps, "e2e-opener.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=e2e opener",
      `Exec=${script} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/korvelvoice;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    path.join(profile.configHome, "mimeapps.list"),
    [
      "[Default Applications]",
      ...["http", "https", "korvelvoice"].map((scheme) => `x-scheme-handler/${scheme}=e2e-opener.desktop`),
      "",
    ].join("\n"),
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Whether the process holds the socket listening on 127.0.0.1:port. A port that is free when
// chosen may be taken by another test's driver (files run side by side) before this one binds
// it: a connection would then reach the other driver, so readiness is the listening socket's
// owner, not an answer on the port.
function listensOn(pid, port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  let inode = null;
  try {
    for (const line of readFileSync("/proc/net/tcp", "utf8").split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields[1] === local && fields[3] === "0A") inode = fields[9];
    }
    if (inode === null) return false;
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

async function waitForPort(port, child, ms = setUpMs(15000)) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null || child.signalCode !== null)
      throw new Error(`WebKitWebDriver exited with code ${child.exitCode ?? child.signalCode}`);
    if (listensOn(child.pid, port)) return;
    await sleep(50);
  }
  throw new Error(`WebKitWebDriver did not listen on port ${port} within ${(ms / 1000).toFixed(0)} s`);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The visible window of process `pid` (the last one X lists), or "" while it shows none.
export async function visibleWindowOf(pid) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).catch(() => ({ stdout: "" }));
  return stdout.trim().split("\n").filter(Boolean).pop() ?? "";
}

// The deadline of a set-up step (a program starting, a window or a prompt showing, a split
// landing) that is `ms` on a quiet machine. Such a deadline bounds a wait on a condition and
// never times a figure, so it stretches with the load per processor at the time the wait
// starts, and by the factor KORVEL_SETUP_FACTOR when it is set: a crowded machine runs every
// step many times slower.
export function setUpMs(ms) {
  const factor = Number(process.env.KORVEL_SETUP_FACTOR);
  const perProcessor = loadavg()[0] / availableParallelism();
  return Math.round(ms * (factor > 0 ? factor : 1) * Math.max(1, perProcessor));
}

// Waits for a set-up step until `test()` holds (its value is returned), polling every `every`
// ms, for the set-up deadline of `ms`; when that passes first, throws naming `what` was
// awaited, for how long, and how crowded the machine was. The one-minute load average lags,
// so the deadline is stretched again as the load rises during the wait (it never shrinks).
export async function setUpStep(what, test, ms, every = 100) {
  const start = Date.now();
  let limit = setUpMs(ms);
  for (;;) {
    const value = await test();
    if (value) return value;
    limit = Math.max(limit, setUpMs(ms));
    if (Date.now() - start >= limit) break;
    await sleep(every);
  }
  const load = loadavg().map((n) => n.toFixed(1)).join(" ");
  throw new Error(`set-up: waited ${(limit / 1000).toFixed(0)} s for ${what}, in vain (load average ${load})`);
}

// Resolves as `promise` does, or rejects after `ms` so a stuck call fails the test instead of
// hanging the run.
export function within(ms, promise, what) {
  let timer;
  return Promise.race([
    Promise.resolve(promise).finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
    }),
  ]);
}

// The application and the web view's helper processes it started.
export function descendantPids(pid) {
  const children = childPids(pid);
  return children.concat(children.flatMap(descendantPids));
}

// Read from /proc rather than asked of ps, which takes a good part of a second on a busy
// machine, and the soak asks many times a second. A child is listed under the thread that
// started it, so every thread's list is read.
export function childPids(pid) {
  let threads;
  try {
    threads = readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
  const children = new Set();
  for (const thread of threads) {
    try {
      for (const child of readFileSync(`/proc/${pid}/task/${thread}/children`, "utf8").split(/\s+/)) {
        if (child) children.add(Number(child));
      }
    } catch {
      // the thread ended
    }
  }
  return [...children].sort((a, b) => a - b);
}

export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
  } catch {
    return [];
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Waits for the processes to end; what is still there after `ms` is killed.
async function reap(pids, ms) {
  const deadline = Date.now() + ms;
  while (pids.some(alive) && Date.now() < deadline) await sleep(50);
  for (const pid of pids.filter(alive)) process.kill(pid, "SIGKILL");
  while (pids.some(alive)) await sleep(20);
}

// A started helper process that says it is ready by printing `ready` (a text or a pattern) on
// standard output; answers the child and the match of `ready` in what it printed.
function startReadyProcess(program, args, env, ready, what, ms = 15000) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${what} did not start within ${ms} ms\n${stderr}`));
    }, ms);
    child.stderr.on("data", (d) => (stderr += d));
    child.stdout.on("data", (d) => {
      stdout += d;
      const match = stdout.match(ready);
      if (!match) return;
      clearTimeout(timer);
      resolve({ child, match });
    });
    child.once("error", (error) => {
      clearTimeout(timer);
      reject(new Error(`${what} could not be started: ${error.message}`));
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(
        new Error(
          `${what} ended with code ${code} before it was ready\n${stderr}`,
        ),
      );
    });
  });
}

// Ends a helper process and waits until it is gone.
async function endProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
  await ended;
  clearTimeout(timer);
}

// A private session bus for one profile: a dbus-daemon of its own, listening in the profile's
// folder, so that what the application says on the bus reaches only the test's own services.
// It starts no service on demand (the machine's own would answer in their place). Pass
// `address` to `launch` as DBUS_SESSION_BUS_ADDRESS; stop it after the application.
export async function startSessionBus(profile) {
  const config = path.join(profile.root, "session-bus.conf");
  writeFileSync(
    config,
    [
      "<busconfig>",
      "  <type>session</type>",
      `  <listen>unix:path=${path.join(profile.root, "session-bus")}</listen>`,
      "  <auth>EXTERNAL</auth>",
      '  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>',
      "</busconfig>",
      "",
    ].join("\n"),
  );
  const { child, match } = await startReadyProcess(
    "dbus-daemon",
    [`--config-file=${config}`, "--nofork", "--nopidfile", "--print-address=1"],
    { ...process.env, ...profile.env },
    /^(unix:\S+)\n/,
    "the private session bus",
  );
  return { address: match[1], stop: () => endProcess(child) };
}

// The attributes of the sign-in token's entry in the credential store (the secret plugin).
export const TOKEN_ENTRY = ["service", "io.korvel.space", "entry", "sign-in-token"];
const KEYRING_PASSWORD = "korvel-e2e-keyring";

// A Secret Service of the profile's own: a private session bus with gnome-keyring's secrets
// component on it, its keyring in the profile's data folder and unlocked with a test password
// (so the file on disk is encrypted). `env` goes into the launch's environment; `lookup()`
// answers what `secret-tool lookup` finds for the token's entry (null for nothing). Stop it
// after the application.
export async function startKeyring(profile) {
  const bus = await startSessionBus(profile);
  const env = { ...process.env, ...profile.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env,
    stdio: ["pipe", "ignore", "pipe"],
  });
  let stderr = "";
  keyring.stderr.on("data", (d) => (stderr += d));
  keyring.stdin.end(KEYRING_PASSWORD);
  const owned = () =>
    new Promise((resolve) =>
      execFile(
        "dbus-send",
        ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
        { env },
        (error, stdout) => resolve(!error && stdout.includes("boolean true")),
      ),
    );
  const deadline = Date.now() + 15000;
  while (!(await owned())) {
    if (keyring.exitCode !== null || Date.now() > deadline) {
      keyring.kill("SIGKILL");
      await bus.stop();
      throw new Error(`gnome-keyring did not come up on the private bus\n${stderr}`);
    }
    await sleep(100);
  }
  const secretTool = (args) =>
    new Promise((resolve) => execFile("secret-tool", args, { env }, (error, stdout) => resolve(error ? null : stdout)));
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
    // The keyring's files, which must never hold a token in the clear.
    folder: path.join(profile.dataHome, "keyrings"),
    lookup: async () => {
      const found = await secretTool(["lookup", ...TOKEN_ENTRY]);
      return found ? found : null;
    },
    async stop() {
      await endProcess(keyring);
      await bus.stop();
    },
  };
}

// Every regular file under `folder` whose bytes hold `text`, as paths relative to it. The text
// is looked for in UTF-8 and in UTF-16 of either byte order: the web engine keeps local storage
// values as UTF-16.
export function filesHolding(folder, text) {
  const found = [];
  const little = Buffer.from(text, "utf16le");
  const big = Buffer.from(little).swap16();
  const needles = [Buffer.from(text), little, big];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) {
        const bytes = readFileSync(full);
        if (needles.some((needle) => bytes.includes(needle))) found.push(path.relative(folder, full));
      }
    }
  };
  walk(folder);
  return found;
}

// The fake notification server of tests/fake-notifications on `bus`: `calls()` reads every
// Notify call it received, in order. With `mute` it holds the name and never answers.
export const FAKE_NOTIFICATIONS_BIN = path.join(
  path.dirname(KORVEL_BIN),
  "tools",
  "fake-notifications",
);

export async function startNotificationServer(bus, { mute = false } = {}) {
  return startBusFake(FAKE_NOTIFICATIONS_BIN, mute ? ["--mute"] : [], bus, "the fake notification server");
}

// The fake file manager of tests/fake-file-manager on `bus`: `calls()` reads the item
// addresses of every ShowItems call it received, in order.
export const FAKE_FILE_MANAGER_BIN = path.join(path.dirname(KORVEL_BIN), "tools", "fake-file-manager");

export function startFakeFileManager(bus) {
  return startBusFake(FAKE_FILE_MANAGER_BIN, [], bus, "the fake file manager");
}

// A fake service on `bus` that writes each call it gets as one JSON line to its log.
async function startBusFake(program, args, bus, what) {
  const log = path.join(mkdtempSync(path.join(tmpdir(), "korvel-bus-fake-")), "calls.jsonl");
  const { child } = await startReadyProcess(
    program,
    ["--log", log, ...args],
    { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    /^ready\n/,
    what,
  );
  return {
    calls: () =>
      existsSync(log)
        ? readFileSync(log, "utf8")
            .split("\n")
            .filter(Boolean)
            .map((line) => JSON.parse(line))
        : [],
    async stop() {
      await endProcess(child);
      rmSync(path.dirname(log), { recursive: true, force: true });
    },
  };
}

// Every wait on this driver follows the machine's load, as the set-up steps do: a wait only
// bounds how long a condition may take to come true, and on a crowded machine everything takes
// longer. A deadline already given through setUpMs stretches once more, which only lengthens a
// wait that is failing anyway.
function waitsFollowLoad(driver) {
  const wait = driver.wait.bind(driver);
  driver.wait = (condition, ms, ...rest) => wait(condition, ms === undefined ? ms : setUpMs(ms), ...rest);
}

// Starts the application under WebDriver. `args` are the program's own arguments.
export async function launch({ profile = makeProfile(), args = [], env = {} } = {}) {
  const childEnv = { ...process.env, ...profile.env, ...TEST_HOST_ENV, ...env };
  // A driver that could not bind its port (taken meanwhile by another test's) ends at once; the
  // next try takes another port.
  let port, driverProcess, driverLog;
  for (let attempt = 1; ; attempt++) {
    port = await freePort();
    driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env: childEnv,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let log = "";
    driverProcess.stdout.on("data", (d) => (log += d));
    driverProcess.stderr.on("data", (d) => (log += d));
    driverLog = () => log;
    try {
      await waitForPort(port, driverProcess);
      break;
    } catch (error) {
      const exited = driverProcess.exitCode !== null || driverProcess.signalCode !== null;
      driverProcess.kill("SIGKILL");
      if (!exited || attempt === 3) throw new Error(`${error.message}\n${log}`);
    }
  }
  let driver;
  try {
    driver = await within(
      setUpMs(30000),
      new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: "Korvel",
          "webkitgtk:browserOptions": { binary: KORVEL_BIN, args: ["--automation", ...args] },
        })
        .build(),
      "starting the application under WebDriver",
    );
    waitsFollowLoad(driver);
    await waitForBridge(driver);
    await installTestHooks(driver);
  } catch (error) {
    const apps = descendantPids(driverProcess.pid);
    driverProcess.kill("SIGKILL");
    await reap(apps, 0);
    throw new Error(`could not start the application under WebDriver: ${error.message}\n${driverLog()}`);
  }
  return {
    driver,
    profile,
    // The application's own process (WebDriver starts it).
    hostPid: () => descendantPids(driverProcess.pid).find((pid) => commandLine(pid)[0] === KORVEL_BIN),
    log: driverLog,
    // Ends the session and waits until the application has exited, so that a restart on the
    // same profile never meets the previous copy still holding its folders.
    async stop() {
      const apps = descendantPids(driverProcess.pid);
      try {
        await within(10000, driver.quit(), "ending the WebDriver session");
      } catch {
        // The window may already be gone.
      }
      await reap(apps, 5000);
      driverProcess.kill("SIGTERM");
      await new Promise((resolve) => {
        if (driverProcess.exitCode !== null) return resolve();
        const timer = setTimeout(() => {
          driverProcess.kill("SIGKILL");
          resolve();
        }, 5000);
        driverProcess.once("exit", () => {
          clearTimeout(timer);
          resolve();
        });
      });
    },
  };
}

export async function waitForBridge(driver, ms = setUpMs(20000)) {
  await driver.wait(
    () => driver.executeScript("return document.readyState === 'complete' && !!window.__KORVEL_IPC__"),
    ms,
    `the application's page did not load with its bridge within ${(ms / 1000).toFixed(0)} s`,
  );
}

// The page's test hooks (window.__korvelTest: the workspace and editor stores;
// window.__korvelTerminalTest: typing into a pane) are a build entry of their own that the page
// never loads, so the product carries no test code. `launch` imports them; a test that reloads
// the page imports them again.
const TEST_HOOKS_ENTRY = "assets/automation.js";

export async function installTestHooks(driver) {
  const failure = await driver.executeAsyncScript(
    `const [entry, done] = arguments;
     import(new URL(entry, document.baseURI).href).then(
       () => done(window.__korvelTest && window.__korvelTerminalTest ? null : "the entry set no hooks"),
       (error) => done(String(error)));`,
    TEST_HOOKS_ENTRY,
  );
  if (failure) throw new Error(`the page's test hooks could not be loaded: ${failure}`);
}

// A pane's terminal lives in a shadow root of the pane's `.qx-terminal-inner` element, out of
// reach of the page's selectors: page scripts reach its parts through that root. `pane` is a page
// expression for the pane's element; `paneById` makes one from a page expression for its id.
export const paneById = (id) => `document.querySelector('[data-pane-id="' + ${id} + '"]')`;
export const terminalPart = (pane, part) =>
  `(${pane})?.querySelector(".qx-terminal-inner")?.shadowRoot?.querySelector(${JSON.stringify(part)})`;

// The pane's screen as drawn, one entry per terminal row (no-break spaces as spaces, each row's
// trailing blanks cut); no rows before the terminal opens.
export const screenRows = (driver, paneId) =>
  driver.executeScript(
    `const rows = ${terminalPart(paneById("arguments[0]"), ".xterm-rows")};
     return rows ? [...rows.children].map((row) => row.textContent.replace(/\\u00a0/g, " ").trimEnd()) : [];`,
    paneId,
  );

export const screenText = async (driver, paneId) => (await screenRows(driver, paneId)).join("\n");

// The pane's rows as one text, as the terminal's rows element holds it ("" before it opens).
export const rowsText = (driver, paneId) =>
  driver.executeScript(`return ${terminalPart(paneById("arguments[0]"), ".xterm-rows")}?.textContent ?? ""`, paneId);

// Some pane's terminal has opened.
export const anyTerminalOpen = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll("[data-pane-id]")].some((pane) => ${terminalPart("pane", ".xterm")} != null)`);

// The terminal's keyboard input of a pane, an element WebDriver types into; null before it opens.
export const terminalInput = (driver, paneId) =>
  driver.executeScript(`return ${terminalPart(paneById("arguments[0]"), "textarea.xterm-helper-textarea")}`, paneId);

// Waits until the pane's screen text passes `test`, and answers it; on time-out fails with what
// the screen showed last.
export async function waitForScreen(driver, paneId, what, test, ms = 20000) {
  let last = "";
  try {
    await driver.wait(async () => {
      last = await screenText(driver, paneId);
      return test(last);
    }, ms);
  } catch {
    throw new Error(`timed out waiting for ${what}; the screen shows:\n${last}`);
  }
  return last;
}

// Types into the pane's terminal as the keyboard does.
export async function typeInto(driver, paneId, text) {
  await (await terminalInput(driver, paneId)).sendKeys(text);
}

// An expression over the workspace store's state `s`, read in the page.
export const workspaceState = (driver, expression) =>
  driver.executeScript(`const s = window.__korvelTest.workspace.getState(); return (${expression});`);

// Waits until `condition()` holds; on time-out fails naming `what` was awaited.
export async function waitFor(driver, what, condition, ms = 15000) {
  await driver.wait(async () => Boolean(await condition()), ms, `timed out waiting for ${what}`);
}

// Presses the last key with the ones before it held, as the keyboard does; the held keys are
// released in reverse order.
export async function press(driver, ...keys) {
  const modifiers = keys.slice(0, -1);
  let chain = driver.actions();
  for (const m of modifiers) chain = chain.keyDown(m);
  chain = chain.sendKeys(keys[keys.length - 1]);
  for (const m of [...modifiers].reverse()) chain = chain.keyUp(m);
  await chain.perform();
}

// How many elements match `css` now, counted in the page: handles to elements fetched from
// outside go stale when the page redraws them between the lookup and the count.
export const countOf = (driver, css) =>
  driver.executeScript("return document.querySelectorAll(arguments[0]).length", css);

// Calls a command from the application's page and returns { ok, value } or { ok: false, error }.
export async function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__KORVEL_IPC__.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
    command,
    args,
  );
}

// Starts listening to a host event in the page; `events(driver, name)` reads what arrived.
export async function recordEvents(driver, event) {
  await driver.executeAsyncScript(
    `const [event, done] = arguments;
     window.__e2eEvents = window.__e2eEvents || {};
     window.__e2eEvents[event] = [];
     window.__KORVEL_IPC__.listen(event, (e) => window.__e2eEvents[event].push(e.payload)).then(() => done(true));`,
    event,
  );
}

export async function recordedEvents(driver, event) {
  return driver.executeScript("return (window.__e2eEvents && window.__e2eEvents[arguments[0]]) || []", event);
}

// Runs the binary directly (no WebDriver), for start-up and second-instance behaviour;
// `cwd` is the folder it starts in.
export function runBinary({ profile, args = [], env = {}, cwd, timeoutMs = 20000 } = {}) {
  return new Promise((resolve) => {
    const child = spawn(KORVEL_BIN, args, { cwd, env: { ...process.env, ...(profile?.env ?? {}), ...TEST_HOST_ENV, ...env } });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

const run = promisify(execFile);

// The windows titled `title` that are dialogs: the main window carries the same title.
async function dialogWindows(title) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => ({ stdout: "" }));
  const dialogs = [];
  for (const id of stdout.trim().split("\n").filter(Boolean)) {
    const { stdout: type } = await run("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"]).catch(() => ({ stdout: "" }));
    if (type.includes("_NET_WM_WINDOW_TYPE_DIALOG")) dialogs.push(id);
  }
  return dialogs;
}

// Answers the native dialog titled `title` by pressing `key` in it, as a user would, and
// waits until the dialog is gone.
export async function answerDialog(title, key) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const id = (await dialogWindows(title)).pop();
    if (id) {
      await run("xdotool", ["windowfocus", "--sync", id]);
      await run("xdotool", ["key", "--clearmodifiers", key]);
      while (Date.now() < deadline && (await dialogWindows(title)).includes(id)) await sleep(50);
      return;
    }
    await sleep(100);
  }
  throw new Error(`no dialog titled ${title} appeared`);
}

// Saves a picture of the whole screen of the test display (the window with its title bar).
export async function screenshot(file) {
  mkdirSync(path.dirname(file), { recursive: true });
  await run("import", ["-window", "root", file]);
  return file;
}

export const ARTIFACTS = path.join(here, "artifacts");
