// The settings sections that talk to the cloud service, against the fake of tests/fake-cloud:
// the provider keys ("BYOK") saved, shown masked and revoked with two clicks, and the
// Platform Connection's pasted key and connection test.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import { countOf, launch, makeProfile, startKeyring } from "./harness.mjs";
import { buttonNamed, find, openSettingsSection, textOf, waitFor } from "./settingsDialog.mjs";

const TOKEN = "tok-e2e-keys-3b91d7c2";
const card = (provider) => `[data-byok-card="${provider}"]`;
const cardState = (driver, provider) => textOf(driver, `${card(provider)} [data-byok-state]`);
const connection = (driver) => textOf(driver, "[data-connection-state]");
const projectLines = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('[data-platform-projects] li')].map((li) => li.textContent)");

describe("the cloud's settings sections", () => {
  let cloud;
  const cleanups = [];

  before(async () => {
    cloud = await startFakeCloud({ tokens: [TOKEN] });
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    await cloud.close();
  });

  // A launch against the fake with a keyring of its own.
  async function start() {
    const profile = makeProfile();
    const keyring = await startKeyring(profile);
    const app = await launch({ profile, env: { ...keyring.env, KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
    cleanups.push(async () => {
      await app.stop();
      await keyring.stop();
      profile.remove();
    });
    return { app, driver: app.driver, keyring };
  }

  async function signInWithKey(driver, key) {
    await openSettingsSection(driver, "platform");
    await (await find(driver, '[data-settings-body] input[type="password"]')).sendKeys(key);
    await (await buttonNamed(driver, "[data-settings-body]", "Use key")).click();
    await waitFor(driver, "Connected", async () => (await connection(driver)) === "Connected");
  }

  function seed() {
    cloud.reset();
    cloud.state.projects.push({ id: "proj-1", name: "Alpha" }, { id: "proj-2", name: "Beta" });
    cloud.state.byok.set("anthropic", "sk-ant-seeded-0001");
  }

  it("saves a key, shows it masked, and revokes only on a second click of the same card", async () => {
    seed();
    const { driver } = await start();
    await signInWithKey(driver, TOKEN);
    await openSettingsSection(driver, "byok");
    await waitFor(driver, "the stored key", async () => (await cardState(driver, "anthropic")) === "saved · sk-a••••0001");
    assert.equal(await textOf(driver, "[data-settings-body] h3"), "BYOK — Bring Your Own Keys");
    assert.deepEqual(
      await driver.executeScript(
        "return [...document.querySelectorAll('[data-byok-card] input')].map((field) => field.placeholder)",
      ),
      ["anthropic API key", "openai API key", "google API key", "groq API key", "openrouter API key"],
    );

    await (await find(driver, `${card("openai")} input`)).sendKeys("sk-openai-e2e-5678");
    await (await buttonNamed(driver, card("openai"), "Save")).click();
    await waitFor(driver, "Saved ✓", async () => (await cardState(driver, "openai")) === "Saved ✓");
    assert.equal(cloud.state.byok.get("openai"), "sk-openai-e2e-5678");
    assert.equal(await (await find(driver, `${card("openai")} input`)).getAttribute("value"), "");

    // Reopened, the card shows the key as the service masks it.
    await (await buttonNamed(driver, "[data-settings-dialog] nav", "Close")).click();
    await waitFor(driver, "the dialog to close", async () => (await countOf(driver, "[data-settings-dialog]")) === 0);
    await openSettingsSection(driver, "byok");
    await waitFor(driver, "the masked key", async () => (await cardState(driver, "openai")) === "saved · sk-o••••5678");

    await (await buttonNamed(driver, card("anthropic"), "Remove")).click();
    await buttonNamed(driver, card("anthropic"), "Confirm");
    await (await buttonNamed(driver, card("openai"), "Remove")).click();
    const armed = await buttonNamed(driver, card("openai"), "Confirm");
    assert.equal(await armed.getAttribute("title"), "Click again to revoke the saved openai key");
    const disarmed = await buttonNamed(driver, card("anthropic"), "Remove");
    assert.equal(await disarmed.getAttribute("title"), "Revoke the saved anthropic key");
    assert.deepEqual([...cloud.state.byok.keys()].sort(), ["anthropic", "openai"], "nothing is revoked yet");

    await armed.click();
    await waitFor(driver, "the openai key to go", async () => !cloud.state.byok.has("openai"));
    await waitFor(driver, "the card's plain state", async () => (await cardState(driver, "openai")) === null);
    assert.equal((await driver.findElements(By.css(`${card("openai")} button[title]`))).length, 0);
    assert.equal(cloud.state.byok.get("anthropic"), "sk-ant-seeded-0001");
    assert.deepEqual(
      cloud
        .requests()
        .filter((r) => r.method === "DELETE")
        .map((r) => [r.address, r.bearer]),
      [["/api/byok?provider=openai", "valid"]],
    );

    await openSettingsSection(driver, "platform");
    await (await buttonNamed(driver, "[data-settings-body]", "Test connection")).click();
    await waitFor(driver, "the project names", async () => (await projectLines(driver)).length === 2);
    assert.deepEqual(await projectLines(driver), ["• Alpha", "• Beta"]);
    assert.ok(!JSON.stringify(cloud.requests()).includes(TOKEN));
  });

  it("signed out, saves no key, and checks a pasted key before keeping it", async () => {
    seed();
    const { driver, keyring } = await start();
    const host = `127.0.0.1:${cloud.port}`;

    await openSettingsSection(driver, "byok");
    await (await find(driver, `${card("openai")} input`)).sendKeys("sk-openai-nobody-1");
    await (await buttonNamed(driver, card("openai"), "Save")).click();
    await waitFor(driver, "the card's error", async () =>
      (await textOf(driver, `${card("openai")} [data-byok-error]`)) === "Connect to Korvel first.",
    );
    assert.deepEqual(cloud.requests().filter((r) => r.address.startsWith("/api/byok")), []);

    await openSettingsSection(driver, "platform");
    const field = await find(driver, '[data-settings-body] input[type="password"]');
    const useKey = await buttonNamed(driver, "[data-settings-body]", "Use key");
    await field.sendKeys("1234567");
    assert.equal(await useKey.isEnabled(), false);
    await field.sendKeys("8");
    await waitFor(driver, "Use key to be enabled", () => useKey.isEnabled());
    await useKey.click();
    await waitFor(driver, "the refusal", async () =>
      (await textOf(driver, "[data-platform-error]")) ===
      `⚠ Key rejected by ${host} — That key was rejected by ${host}.`,
    );
    assert.equal(await connection(driver), "Not connected");
    assert.equal(await keyring.lookup(), null);
    assert.deepEqual(
      cloud
        .requests()
        .filter((r) => r.method === "GET" && r.address === "/api/projects")
        .map((r) => [r.method, r.address, r.bearer]),
      [["GET", "/api/projects", "invalid"]],
    );

    await field.sendKeys(...Array(8).fill(Key.BACK_SPACE), TOKEN);
    assert.equal(await field.getAttribute("value"), TOKEN);
    await waitFor(driver, "Use key to be enabled", () => useKey.isEnabled());
    await useKey.click();
    await waitFor(driver, "Connected", async () => (await connection(driver)) === "Connected");
    await waitFor(driver, "the project names", async () => (await projectLines(driver)).length === 2);
    assert.deepEqual(await projectLines(driver), ["• Alpha", "• Beta"]);
    assert.equal(await textOf(driver, "[data-platform-error]"), null);
    await waitFor(driver, "the key in the keyring", async () => (await keyring.lookup()) === TOKEN);
  });
});
