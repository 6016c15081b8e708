// Signing in to the cloud service against the fake of tests/fake-cloud: the sign-in page
// opened in the (stub) browser, the token handed back by a link of the app's scheme through a
// second launch, the token kept in a real gnome-keyring of the profile, and the older places of
// the token moved into it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { promisify } from "node:util";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import {
  countOf,
  answerDialog,
  filesHolding,
  installStubBrowser,
  launch,
  makeProfile,
  runBinary,
  setUpMs,
  sleep,
  startKeyring,
  startSessionBus,
  waitFor,
} from "./harness.mjs";

const MISMATCH = "[auth] deep-link state mismatch — ignoring token";

async function find(driver, css, ms = 10000) {
  return driver.wait(async () => (await driver.findElements(By.css(css)))[0], ms, `no element ${css}`);
}

// Looked up by its text in the page: reading each handle's text from outside fails on a handle
// that went stale as the dialog redrew.
async function buttonNamed(driver, name) {
  return driver.wait(
    () =>
      driver.executeScript(
        `return [...document.querySelectorAll("[data-settings-dialog] button")].find((b) => b.innerText.trim() === arguments[0]) ?? null`,
        name,
      ),
    10000,
    `no button ${name}`,
  );
}

async function openPlatformSection(driver) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
  await (await find(driver, '[data-settings-section="platform"]')).click();
  return find(driver, "[data-connection-state]");
}

const connection = (driver) =>
  driver.executeScript("return document.querySelector('[data-connection-state]')?.textContent ?? null");
const titleBarSaysConnected = async (driver) =>
  (await countOf(driver, '[title="Connected to Korvel"]')) === 1;

// The page's warnings from now on (the page is not reloaded meanwhile).
const recordWarnings = (driver) =>
  driver.executeScript(`window.__warnings = []; const warn = console.warn.bind(console);
    console.warn = (...args) => { window.__warnings.push(args.join(" ")); warn(...args); };`);
const warnings = (driver) => driver.executeScript("return window.__warnings");

// The browser hands a link of the app's scheme to a new start of the app, which passes it to
// the running copy and ends.
async function handOver(profile, keyring, link) {
  const run = await runBinary({ profile, args: [link], env: keyring.env });
  assert.equal(run.code, 0, run.stderr);
  return run;
}

// The visible windows of the display titled `title`.
async function windowsTitled(title) {
  const { stdout } = await promisify(execFile)("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(
    () => ({ stdout: "" }),
  );
  return stdout.trim().split("\n").filter(Boolean);
}

const authFile = (profile) => path.join(profile.appData, "korvel-auth.json");
const readAuthFile = (profile) => JSON.parse(readFileSync(authFile(profile), "utf8"));

describe("sign-in and token store", () => {
  let cloud;
  const started = [];
  const start = async (profile, keyring) => {
    const app = await launch({ profile, env: { ...keyring.env, KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
    started.push(app);
    return app;
  };
  const stop = async (app) => {
    started.splice(started.indexOf(app), 1);
    await app.stop();
  };
  const cleanups = [];

  before(async () => {
    cloud = await startFakeCloud();
  });
  after(async () => {
    for (const app of started) await app.stop();
    for (const cleanup of cleanups.reverse()) await cleanup();
    await cloud.close();
  });

  async function profileWithKeyring() {
    const profile = makeProfile();
    const keyring = await startKeyring(profile);
    cleanups.push(async () => {
      await keyring.stop();
      profile.remove();
    });
    return { profile, keyring, opened: installStubBrowser(profile) };
  }

  // Clicks "Connect to Korvel" and answers the address the stub browser was given, after the
  // fake's sign-in page has seen it as a browser would show it.
  async function connect(app, opened) {
    await (await buttonNamed(app.driver, "Connect to Korvel")).click();
    await waitFor(app.driver, "the browser to be given the sign-in page", async () => opened().length === 1);
    const [address] = opened();
    const login = new RegExp(
      `^${cloud.origin.replace(/\./g, "\\.")}/login\\?redirect=korvelspace%3A%2F%2Fauth&state=([0-9a-f]{32})$`,
    );
    assert.match(address, login);
    await fetch(address);
    return address.match(login)[1];
  }

  it("signs in through the browser and a link handed over, refuses a wrong state, and signs out", async () => {
    const { profile, keyring, opened } = await profileWithKeyring();
    const token = "tok-e2e-2f9c41d0b7a8e6";
    cloud.addToken(token);
    const app = await start(profile, keyring);
    assert.equal(await app.driver.executeScript("return window.__KORVEL_CLOUD_ORIGIN__"), cloud.origin);

    await openPlatformSection(app.driver);
    assert.equal(await connection(app.driver), "Not connected");
    assert.equal(await titleBarSaysConnected(app.driver), false);
    const state = await connect(app, opened);
    const link = cloud.signInLink(token);
    assert.equal(link, `korvelspace://auth?token=${token}&state=${state}`);

    await recordWarnings(app.driver);
    await handOver(profile, keyring, link.replace(state, "0".repeat(32)));
    await waitFor(app.driver, "the mismatch warning", async () => (await warnings(app.driver)).includes(MISMATCH));
    assert.equal(await connection(app.driver), "Not connected");

    const handed = await handOver(profile, keyring, link);
    assert.ok(!`${handed.stdout}${handed.stderr}`.includes(token), "the second launch's output names no token");
    await waitFor(app.driver, "Connected", async () => (await connection(app.driver)) === "Connected");
    assert.equal(await titleBarSaysConnected(app.driver), true);
    await waitFor(app.driver, "the token in the keyring", async () => (await keyring.lookup()) === token);
    assert.equal(readAuthFile(profile).pendingLoginState, undefined, "the pending state is spent");

    // The token is in the keyring and in memory only: no file of the profile holds it in the
    // clear (the keyring's file is encrypted), and no address the fake was asked for carries it.
    assert.deepEqual(filesHolding(profile.root, token), []);
    assert.deepEqual(cloud.requests().filter((r) => r.address.includes(token)), []);
    assert.ok(!app.log().includes(token), "the host's output names no token");

    // The content policy admits the fake (it took the cloud origin's place) and its answers
    // admit the page's origin: the page can make an authorised request to it.
    const status = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0] + "/api/projects", { headers: { Authorization: "Bearer " + arguments[1] } })
         .then((r) => done(r.status), (e) => done(String(e)));`,
      cloud.origin,
      token,
    );
    assert.equal(status, 200);

    await (await buttonNamed(app.driver, "Disconnect")).click();
    await waitFor(app.driver, "Not connected", async () => (await connection(app.driver)) === "Not connected");
    assert.equal(await titleBarSaysConnected(app.driver), false);
    await waitFor(app.driver, "the keyring's entry to go", async () => (await keyring.lookup()) === null);
    await stop(app);
  });

  it("without a browser opens the sign-in page in a window of its own, whose link signs in", async () => {
    const { profile, keyring } = await profileWithKeyring();
    // No program of the profile or the system handles web addresses: the browser cannot open.
    rmSync(path.join(profile.configHome, "mimeapps.list"), { force: true });
    rmSync(path.join(profile.dataHome, "applications", "e2e-opener.desktop"), { force: true });
    const token = "tok-e2e-window-6a0f52";
    cloud.addToken(token);
    // Long enough for the window to be seen before the page moves on, however crowded the machine.
    cloud.signInAs(token, setUpMs(3000));
    try {
      const app = await start(profile, keyring);
      await openPlatformSection(app.driver);
      const before = cloud.logins().length;
      await (await buttonNamed(app.driver, "Connect to Korvel")).click();
      await waitFor(app.driver, "the sign-in page to reach the fake", async () => cloud.logins().length === before + 1);
      assert.equal(cloud.logins().at(-1).redirect, "korvelspace://auth");
      await waitFor(app.driver, "the sign-in window", async () => (await windowsTitled("Sign in to Korvel")).length === 1);
      await waitFor(app.driver, "Connected", async () => (await connection(app.driver)) === "Connected");
      await waitFor(app.driver, "the token in the keyring", async () => (await keyring.lookup()) === token);
      await waitFor(app.driver, "the sign-in window to close", async () => (await windowsTitled("Sign in to Korvel")).length === 0);
      assert.equal(readAuthFile(profile).pendingLoginState, undefined, "the pending state is spent");
      await stop(app);
    } finally {
      cloud.signInAs(null);
    }
  });

  it("takes the test origin only under automation and only for 127.0.0.1, saying so otherwise", async () => {
    const { profile, keyring } = await profileWithKeyring();
    const app = await start(profile, keyring);
    // Second launches: each reads the variable at its start, then hands over and ends.
    const cases = [
      [[], cloud.origin, "KORVEL_TEST_CLOUD_ORIGIN is ignored: it counts only in a start with --automation"],
      [["--automation"], "https://cloud.attacker.example", "KORVEL_TEST_CLOUD_ORIGIN is ignored: it must be http://127.0.0.1:<port>"],
      [["--automation"], cloud.origin, null],
    ];
    for (const [args, origin, line] of cases) {
      const run = await runBinary({ profile, args, env: { ...keyring.env, KORVEL_TEST_CLOUD_ORIGIN: origin } });
      assert.equal(run.code, 0, run.stderr);
      const refusals = run.stderr.split("\n").filter((l) => l.includes("KORVEL_TEST_CLOUD_ORIGIN"));
      assert.deepEqual(refusals, line ? [line] : [], run.stderr);
    }
    await stop(app);
  });

  it("accepts the link after a restart against the store file's pending state", async () => {
    const { profile, keyring, opened } = await profileWithKeyring();
    const token = "tok-e2e-restart-71c3aa";
    // The home screen lists the projects once signed in; a token the service refuses signs out.
    cloud.addToken(token);
    let app = await start(profile, keyring);
    await openPlatformSection(app.driver);
    const state = await connect(app, opened);
    assert.equal(readAuthFile(profile).pendingLoginState.state, state);
    await stop(app);

    app = await start(profile, keyring);
    // A forged link that comes first is refused and spends nothing: the genuine one still signs in.
    await recordWarnings(app.driver);
    await handOver(profile, keyring, cloud.signInLink("tok-forged-0d1e").replace(state, "f".repeat(32)));
    await waitFor(app.driver, "the mismatch warning", async () => (await warnings(app.driver)).includes(MISMATCH));
    assert.equal(readAuthFile(profile).pendingLoginState.state, state, "the forged link spent no state");
    await handOver(profile, keyring, cloud.signInLink(token));
    await waitFor(app.driver, "the title bar to say connected", () => titleBarSaysConnected(app.driver));
    await waitFor(app.driver, "the token in the keyring", async () => (await keyring.lookup()) === token);
    assert.equal(readAuthFile(profile).pendingLoginState, undefined);
    await stop(app);
  });

  it("finds a token planted in local storage in the profile's files, which the engine keeps as UTF-16", async () => {
    const { profile, keyring } = await profileWithKeyring();
    const planted = "tok-planted-5e0c93ab";
    const app = await start(profile, keyring);
    await app.driver.executeScript("localStorage.setItem('korvel.planted', arguments[0])", planted);
    await stop(app);
    assert.notDeepEqual(filesHolding(profile.root, planted), [], "the search sees what local storage wrote");
  });

  it("signs out on a 401: the section reads Not connected and the keyring entry is gone", async () => {
    const { profile, keyring } = await profileWithKeyring();
    const token = "tok-e2e-revoked-3b82f1";
    mkdirSync(profile.appData, { recursive: true });
    cloud.addToken(token);
    writeFileSync(authFile(profile), JSON.stringify({ token }));
    const app = await start(profile, keyring);
    await waitFor(app.driver, "the token in the keyring", async () => (await keyring.lookup()) === token);
    await openPlatformSection(app.driver);
    await waitFor(app.driver, "Connected", async () => (await connection(app.driver)) === "Connected");

    // The service revokes the token: the next request is answered 401.
    cloud.removeToken(token);
    await (await buttonNamed(app.driver, "Test connection")).click();
    await waitFor(app.driver, "Not connected", async () => (await connection(app.driver)) === "Not connected");
    assert.equal(await titleBarSaysConnected(app.driver), false);
    await waitFor(app.driver, "the keyring's entry to go", async () => (await keyring.lookup()) === null);
    assert.ok(
      cloud.requests().some((request) => request.address === "/api/projects" && request.bearer === "invalid"),
      "the refused request reached the service",
    );
    await stop(app);
  });

  it("moves a token from the store file or local storage into the keyring and clears the old place", async () => {
    {
      const { profile, keyring } = await profileWithKeyring();
      mkdirSync(profile.appData, { recursive: true });
      cloud.addToken("tok-from-file-88e1");
      writeFileSync(authFile(profile), JSON.stringify({ token: "tok-from-file-88e1" }));
      const app = await start(profile, keyring);
      await waitFor(app.driver, "the title bar to say connected", () => titleBarSaysConnected(app.driver));
      await waitFor(app.driver, "the token in the keyring", async () => (await keyring.lookup()) === "tok-from-file-88e1");
      await waitFor(app.driver, "the file's copy to go", async () => readAuthFile(profile).token === undefined);
      await stop(app);
    }
    {
      const { profile, keyring } = await profileWithKeyring();
      cloud.addToken("tok-from-local-41b7");
      let app = await start(profile, keyring);
      await app.driver.executeScript("localStorage.setItem('korvel.auth.token', 'tok-from-local-41b7')");
      await stop(app);
      app = await start(profile, keyring);
      await waitFor(app.driver, "the title bar to say connected", () => titleBarSaysConnected(app.driver));
      await waitFor(app.driver, "the token in the keyring", async () => (await keyring.lookup()) === "tok-from-local-41b7");
      assert.equal(await app.driver.executeScript("return localStorage.getItem('korvel.auth.token')"), null);
      await stop(app);
    }
  });

  it("without a keyring signs in for the run and leaves the token where it was", async () => {
    const profile = makeProfile();
    const bus = await startSessionBus(profile);
    cleanups.push(async () => {
      await bus.stop();
      profile.remove();
    });
    mkdirSync(profile.appData, { recursive: true });
    cloud.addToken("tok-no-keyring-5d2e");
    writeFileSync(authFile(profile), JSON.stringify({ token: "tok-no-keyring-5d2e" }));
    const app = await start(profile, { env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await waitFor(app.driver, "the title bar to say connected", () => titleBarSaysConnected(app.driver));
    await sleep(500);
    assert.equal(readAuthFile(profile).token, "tok-no-keyring-5d2e");
    await stop(app);
  });

  it("asks before dropping a half-typed key, and No keeps it", async () => {
    const { profile, keyring } = await profileWithKeyring();
    const app = await start(profile, keyring);
    await openPlatformSection(app.driver);
    const field = await find(app.driver, '[data-settings-dialog] input[type="password"]');
    assert.equal(await field.getAttribute("placeholder"), "…or paste an API key");
    await field.sendKeys("sk-half");
    await app.driver.executeScript(`window.__asked = []; const original = window.confirm.bind(window);
      window.confirm = (message) => { window.__asked.push(message); return original(message); };`);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await answerDialog("Korvel", "Escape");
    await sleep(300);
    assert.deepEqual(await app.driver.executeScript("return window.__asked"), [
      "Discard the key you have not saved yet?",
    ]);
    assert.equal((await countOf(app.driver, "[data-settings-dialog]")), 1);
    assert.equal(await (await find(app.driver, '[data-settings-dialog] input[type="password"]')).getAttribute("value"), "sk-half");
    assert.equal(existsSync(authFile(profile)) ? readAuthFile(profile).token : undefined, undefined);
    await stop(app);
  });
});
