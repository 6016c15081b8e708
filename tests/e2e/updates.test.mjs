// Updates end to end: a copy of the host built with a test key (scripts/build-update-test.sh)
// in an install folder of its own, its feed on the fake cloud service, packages signed with the
// test key by the minisign tool.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";

const REPO = path.resolve(import.meta.dirname, "../..");
const BUILT = process.env.KORVEL_UPDATE_TEST_BIN ?? path.join(REPO, "build-updates", "korvel");
const KEYS = process.env.KORVEL_UPDATE_TEST_KEYS;
if (!KEYS) throw new Error("KORVEL_UPDATE_TEST_KEYS names the folder of the test key pair (scripts/test.sh sets it)");

// The install: a temporary folder holding a copy of the test-key binary, never the build folder.
const root = mkdtempSync(path.join(os.tmpdir(), "korvel-update-e2e-"));
const install = path.join(root, "install");
execFileSync("mkdir", ["-p", install]);
copyFileSync(BUILT, path.join(install, "korvel"));
execFileSync("chmod", ["755", path.join(install, "korvel")]);
process.env.KORVEL_BIN = path.join(install, "korvel");
const { answerDialog, countOf, launch, makeProfile, sleep } = await import("./harness.mjs");

// The new version's package: the same program with a marker after it, so it still runs and its
// bytes tell it apart.
const newBinary = Buffer.concat([readFileSync(BUILT), Buffer.from("\nKORVEL-TEST-UPDATE 0.3.4\n")]);
const work = path.join(root, "package");
execFileSync("mkdir", ["-p", work]);
writeFileSync(path.join(work, "korvel"), newBinary, { mode: 0o755 });
const packageFile = path.join(root, "korvel-0.3.4.tar.gz");
execFileSync("tar", ["-czf", packageFile, "-C", work, "korvel"]);
// The trusted comment names the release: the updater installs only what the signature names.
const trustedComment = `timestamp:${Math.floor(Date.now() / 1000)}\tversion:0.3.4\ttarget:linux\tarch:x86_64`;
execFileSync("minisign", ["-S", "-q", "-s", path.join(KEYS, "test.key"), "-t", trustedComment, "-m", packageFile]);
const packageBytes = readFileSync(packageFile);
const signature = readFileSync(`${packageFile}.minisig`).toString("base64");

const snapshot = (folder) =>
  readdirSync(folder, { recursive: true })
    .sort()
    .map((name) => [name, readFileSync(path.join(folder, name)).toString("base64")]);

async function waitFor(driver, what, condition, ms = 20000) {
  await driver.wait(async () => Boolean(await condition().catch(() => false)), ms, `waiting for ${what}`);
}
const bodyText = (driver) => driver.executeScript("return document.body.innerText");
const buttonWith = async (driver, text) => {
  const buttons = await driver.findElements(By.xpath(`//button[normalize-space(.)="${text}" or @aria-label="${text}"]`));
  return buttons[0];
};
async function click(driver, text) {
  await waitFor(driver, `the button ${text}`, () => buttonWith(driver, text));
  await (await buttonWith(driver, text)).click();
}

// Processes running the install's program, and the bytes each runs.
function runningInstall() {
  const program = path.join(install, "korvel");
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === program;
      } catch {
        return false;
      }
    })
    .map(Number);
}

// The install and the packages go once both suites are done.
after(() => rmSync(root, { recursive: true, force: true }));

describe("updates", { timeout: 240000 }, () => {
  let cloud;
  let app;
  const started = [];
  const feedPath = /^\/api\/updates\/linux\/x86_64\/0\.3\.3$/;
  // The start's check finds 0.3.4; later checks find the fake's own answer, none (204).
  const offer = () =>
    cloud.respond("GET", feedPath, {
      times: 1,
      body: { version: "0.3.4", date: "2026-12-17", body: "", url: `${cloud.origin}/packages/korvel-0.3.4.tar.gz`, signature },
    });

  before(async () => {
    cloud = await startFakeCloud();
    offer();
    const flipped = Buffer.from(packageBytes);
    flipped[flipped.length >> 1] ^= 1;
    cloud.respond("GET", "/packages/korvel-0.3.4.tar.gz", { body: flipped, times: 1 });
    cloud.respond("GET", "/packages/korvel-0.3.4.tar.gz", { body: packageBytes });
    app = await launch({ profile: makeProfile(), env: { KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
  });
  after(async () => {
    await app?.stop();
    for (const pid of [...started, ...runningInstall()]) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    }
    await cloud?.close();
  });

  it("offers, refuses a damaged package, checks on demand, installs and restarts into the new program", async () => {
    const { driver } = app;
    await waitFor(driver, "the banner", async () => (await bodyText(driver)).includes("Korvel 0.3.4 is available."));

    const before = snapshot(install);
    await click(driver, "Update and restart");
    await waitFor(driver, "the failure", async () => (await bodyText(driver)).includes("Update failed."));
    assert.deepEqual(snapshot(install), before);

    await click(driver, "Settings");
    await click(driver, "Updates");
    await waitFor(driver, "the version", async () =>
      (await driver.findElement(By.css("[data-testid=current-version]")).getText()) === "0.3.3",
    );
    await click(driver, "Check now");
    await waitFor(driver, "no update", async () => (await bodyText(driver)).includes("You're on the latest version."));
    assert.equal(await buttonWith(driver, "Install and restart"), undefined);
    // The dialog's own Close (the title bar's window button has the same name).
    await driver.findElement(By.xpath('//*[@data-settings-dialog]//button[normalize-space(.)="Close"]')).click();
    await waitFor(driver, "the dialog to close", async () => (await countOf(driver, "[data-settings-dialog]")) === 0);

    const oldPid = app.hostPid();
    await click(driver, "Update and restart");
    await waitFor(driver, "the ready state", () => buttonWith(driver, "Restart to update"), 60000);
    assert.deepEqual(readFileSync(path.join(install, "korvel")), newBinary);
    await click(driver, "Restart to update").catch(() => {});
    // The window is gone with the old program, and WebDriver with it: watched from outside.
    for (let i = 0; i < 300 && !runningInstall().some((pid) => pid !== oldPid); i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const fresh = runningInstall().filter((pid) => pid !== oldPid);
    started.push(...fresh);
    assert.equal(fresh.length >= 1, true, "a new process runs the install's program");
    assert.deepEqual(readFileSync(`/proc/${fresh[0]}/exe`), newBinary);
  });
});

describe("updates: automatic checks and unsaved tabs", { timeout: 240000 }, () => {
  let cloud;
  let app;
  const profile = makeProfile();
  const feedRequests = () => cloud.requests().filter((r) => r.address.startsWith("/api/updates/")).length;
  const packageRequests = () => cloud.requests().filter((r) => r.address.startsWith("/packages/")).length;

  before(async () => {
    cloud = await startFakeCloud();
    cloud.respond("GET", /^\/api\/updates\//, {
      body: { version: "0.3.4", url: `${cloud.origin}/packages/korvel-0.3.4.tar.gz`, signature },
    });
    cloud.respond("GET", "/packages/korvel-0.3.4.tar.gz", { body: packageBytes });
    // Automatic updates switched off and kept, then a fresh start.
    const first = await launch({ profile, env: { KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
    await first.driver.executeScript("window.__korvelTest.workspace.getState().setAutoUpdate(false)");
    await sleep(500);
    await first.stop();
    cloud.reset();
    cloud.respond("GET", /^\/api\/updates\//, {
      body: { version: "0.3.4", url: `${cloud.origin}/packages/korvel-0.3.4.tar.gz`, signature },
    });
    cloud.respond("GET", "/packages/korvel-0.3.4.tar.gz", { body: packageBytes });
    app = await launch({ profile, env: { KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
  });
  after(async () => {
    await app?.stop();
    await cloud?.close();
    profile.remove();
  });

  it("checks nothing while off, at once when switched on; asks about two dirty tabs; No downloads nothing", async () => {
    const { driver } = app;
    await sleep(2000);
    assert.equal(feedRequests(), 0);
    assert.equal(await driver.findElements(By.css("[data-testid=update-banner]")).then((l) => l.length), 0);

    await driver.executeScript("window.__korvelTest.workspace.getState().setAutoUpdate(true)");
    await waitFor(driver, "the banner", async () => (await bodyText(driver)).includes("Korvel 0.3.4 is available."));
    assert.equal(feedRequests(), 1);

    await driver.executeScript(`
      window.__asked = [];
      const original = window.confirm.bind(window);
      window.confirm = (message) => { window.__asked.push(message); return original(message); };
      const tab = (path) => ({ path, content: "edited", savedContent: "saved" });
      window.__korvelTest.editor.setState({ tabs: [tab("/w/src/main.ts"), tab("/w/README.md")] });`);
    await click(driver, "Update and restart");
    await answerDialog("Korvel", "Escape");
    await sleep(500);
    assert.deepEqual(await driver.executeScript("return window.__asked"), [
      "Unsaved changes in main.ts, README.md. The app closes to install the update. Continue without saving?",
    ]);
    assert.equal(packageRequests(), 0);
    assert.ok(await buttonWith(driver, "Update and restart"));

    await click(driver, "Dismiss");
    await waitFor(driver, "no banner", async () => (await countOf(driver, "[data-testid=update-banner]")) === 0);
  });
});
