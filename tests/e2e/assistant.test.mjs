// The assistant and the chat with the house model in the real window, against the fake cloud
// service: signed in through a token in the profile's own keyring, the rail's panels streaming
// the fake's answers, the focused terminal's output in what the fake received, and the notices
// when nobody is signed in.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import { countOf, ARTIFACTS, invoke, launch, makeProfile, rowsText, screenshot, sleep, startKeyring, terminalInput, waitFor as waitForCondition } from "./harness.mjs";

const TOKEN = "tok-e2e-assistant";
const delta = (content, delayMs) => ({ data: { choices: [{ delta: { content } }] }, ...(delayMs ? { delayMs } : {}) });
const DONE = { data: "[DONE]" };

const waitFor = (driver, what, condition, ms = 20000) => waitForCondition(driver, what, condition, ms);
async function find(driver, css, ms = 15000) {
  return driver.wait(async () => (await driver.findElements(By.css(css)))[0], ms, `no element ${css}`);
}
const textOf = (driver, css) =>
  driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? ''", css);
async function pressButton(driver, text) {
  const button = await driver.wait(
    async () => {
      for (const candidate of await driver.findElements(By.css("button")))
        if ((await candidate.getText()).trim() === text) return candidate;
      return null;
    },
    10000,
    `no button ${text}`,
  );
  await button.click();
}
const lastProxyBody = (cloud) => cloud.proxyBodies().at(-1);

describe("assistant and house-model chat", () => {
  let cloud;
  let profile;
  let keyring;
  let app;
  let folder;
  const start = async () => {
    app = await launch({ profile, env: { ...keyring.env, KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
    return app.driver;
  };

  before(async () => {
    cloud = await startFakeCloud({ tokens: [TOKEN] });
    profile = makeProfile();
    keyring = await startKeyring(profile);
    folder = mkdtempSync(path.join(os.tmpdir(), "korvel-assistant-"));
    // The token goes into the keyring through the app's own entry (secret-tool's items carry
    // another schema name, which the app's lookup does not match); the next start loads it.
    const first = await start();
    assert.deepEqual(await invoke(first, "plugin:secret|set", { token: TOKEN }), { ok: true, value: null });
    await app.stop();
    const driver = await start();
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "single", folder: arguments[0], mode: "space", agents: [] })`,
      folder,
    );
    const paneId = await driver.executeScript("return window.__korvelTest.workspace.getState().activeTab().panes[0].id");
    await waitFor(driver, "the shell's prompt", async () => /[$#]/.test(await rowsText(driver, paneId)));
    await (await terminalInput(driver, paneId)).sendKeys("echo marker\n");
    await waitFor(driver, "the command's output", async () => /marker[\s\S]*marker/.test(await rowsText(driver, paneId)));
  });

  after(async () => {
    await app?.stop();
    await keyring?.stop();
    await cloud?.close();
    profile?.remove();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it("wakes the rail's assistant from standby and streams an answer about the focused terminal", async () => {
    const driver = app.driver;
    await (await find(driver, '[aria-label="Korvel Assistant"]')).click();
    await waitFor(driver, "the standby", async () =>
      (await textOf(driver, "body")).includes("Standby. Tap to activate."),
    );
    await pressButton(driver, "Activate");
    cloud.setProxyScript([delta("The last command "), delta("printed <b>marker</b>."), DONE]);
    const field = await find(driver, 'textarea[placeholder="Message Korvel…"]');
    await field.sendKeys("What did I run?", Key.ENTER);
    await waitFor(driver, "the answer", async () =>
      (await textOf(driver, "[data-assistant-log]")).includes("Korvel: The last command printed <b>marker</b>."),
    );
    const log = await textOf(driver, "[data-assistant-log]");
    assert.match(log, /1\. You: What did I run\?/);
    const body = lastProxyBody(cloud);
    assert.equal(body.provider, "anthropic");
    assert.equal(body.model, "claude-sonnet-4-6");
    assert.match(body.payload.system, /^# Focused terminal output \(most recent\)\n```\n[\s\S]*\$ echo marker\nmarker/);
    assert.deepEqual(body.payload.messages, [{ role: "user", content: "What did I run?" }]);
    assert.equal(cloud.requests().filter((r) => r.address === "/api/proxy" && r.method === "POST")[0].bearer, "valid");
    assert.equal((await countOf(driver, "[data-assistant-log] b")), 0);
  });

  it("Stop during a stream keeps the text so far", async () => {
    const driver = app.driver;
    cloud.setProxyScript([delta("first part"), delta(" never shown", 6000), DONE]);
    await (await find(driver, 'textarea[placeholder="Message Korvel…"]')).sendKeys("Go on", Key.ENTER);
    await waitFor(driver, "the first piece", async () =>
      (await textOf(driver, "[data-assistant-log]")).includes("Korvel: first part"),
    );
    await (await find(driver, '[aria-label="Stop"]')).click();
    await find(driver, '[aria-label="Send"]');
    await sleep(6500);
    const log = await textOf(driver, "[data-assistant-log]");
    assert.match(log, /4\. Korvel: first part/);
    assert.doesNotMatch(log, /never shown/);
  });

  it("Orlund shows the thinking count, the slow hint, and sends the pace", async () => {
    const driver = app.driver;
    await (await find(driver, '[aria-label="Orlund"]')).click();
    cloud.setProxyScript([{ data: { korvel: { thinking_chars: 1234 } } }, delta("done thinking", 3000), DONE]);
    const field = await find(driver, 'textarea[placeholder="Message Orlund…"]');
    await field.sendKeys("hello", Key.ENTER);
    // The count in the page's own number format ("1,234" in English).
    const count = await driver.executeScript("return (1234).toLocaleString()");
    await waitFor(driver, "the thinking line", async () =>
      (await textOf(driver, "[data-orlund-log]")).includes(`Thinking it through… ${count} characters so far.`),
    );
    await waitFor(driver, "the answer", async () => (await textOf(driver, "[data-orlund-log]")).includes("done thinking"));
    assert.equal(lastProxyBody(cloud).payload.messages.at(-1).content, "/deep hello");
    assert.deepEqual(lastProxyBody(cloud).payload, {
      model: "orlund",
      stream: true,
      korvel_tools: true,
      messages: [{ role: "user", content: "/deep hello" }],
    });
    assert.equal(await textOf(driver, "[data-orlund-log] [data-message='user']"), "hello");

    cloud.setProxyScript([delta("hi back", 9500), DONE]);
    await field.sendKeys("/fast hi", Key.ENTER);
    await waitFor(
      driver,
      "the slow hint",
      async () =>
        (await textOf(driver, "[data-orlund-log]")).includes(
          "He is on it: thinking, searching the web, or waking after idle. Give him a minute.",
        ),
      15000,
    );
    await screenshot(path.join(ARTIFACTS, "assistant-orlund.png"));
    await waitFor(driver, "the late answer", async () => (await textOf(driver, "[data-orlund-log]")).includes("hi back"));
    assert.equal(lastProxyBody(cloud).payload.messages.at(-1).content, "/fast hi");
  });

  it("keeps the model choice, and signed out shows the notice and keeps the typed text", async () => {
    const driver = app.driver;
    await (await find(driver, '[aria-label="Korvel Assistant"]')).click();
    await pressButton(driver, "Activate");
    const select = await find(driver, 'select[title="AI model"]');
    // Drawn by the page in the theme's colours, not as the toolkit's light button under the
    // theme's light text: the text stands out from the field behind it.
    const look = await driver.executeScript(
      `const style = getComputedStyle(arguments[0]);
       const rgb = (css) => css.match(/[\\d.]+/g).slice(0, 3).map(Number);
       const lum = (css) => { const [r, g, b] = rgb(css).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
       const [a, b] = [lum(style.color), lum(style.backgroundColor)].sort((x, y) => y - x);
       return { appearance: style.webkitAppearance || style.appearance, contrast: (a + 0.05) / (b + 0.05) };`,
      select,
    );
    assert.equal(look.appearance, "none");
    assert.ok(look.contrast >= 4.5, `the model choice's text contrast ${look.contrast}`);
    await select.findElement(By.css('option[value="gpt-4o"]')).click();
    await waitFor(
      driver,
      "the stored model",
      async () => (await driver.executeScript("return localStorage.getItem('korvel.assistant.model')")) === "gpt-4o",
    );

    await driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
    await (await find(driver, '[data-settings-section="platform"]')).click();
    await pressButton(driver, "Disconnect");
    await waitFor(driver, "signed out", async () => (await textOf(driver, "[data-connection-state]")) === "Not connected");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const field = await find(driver, 'textarea[placeholder="Connect in Settings to chat…"]');
    const before = cloud.proxyBodies().length;
    await field.sendKeys("offline question", Key.ENTER);
    await waitFor(driver, "the notice", async () =>
      (await textOf(driver, "[data-assistant-log]")).includes(
        "⚠ Not connected. Sign in under Settings → Platform Connection to use the Assistant.",
      ),
    );
    assert.equal(await field.getAttribute("value"), "offline question");
    assert.equal(cloud.proxyBodies().length, before);

    await app.stop();
    const again = await start();
    await (await find(again, '[aria-label="Korvel Assistant"]')).click();
    await pressButton(again, "Activate");
    const chosen = await (await find(again, 'select[title="AI model"]')).getAttribute("value");
    assert.equal(chosen, "gpt-4o");
  });
});
