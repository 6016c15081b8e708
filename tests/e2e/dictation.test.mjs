// e2e-alone: the global shortcut is held on the X server's keyboard wherever the focus is, while
// speech plays in real time into the private sound server.
// Dictation through the real window: the global shortcut typed on the X server with xdotool,
// speech from espeak-ng played into a PulseAudio null sink whose monitor is the default source,
// and the transcription relay of the fake cloud service, signed in through a private keyring.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { By } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import {
  anyTerminalOpen,
  installTestHooks,
  invoke,
  launch,
  makeProfile,
  paneById,
  screenText,
  sleep,
  startKeyring,
  terminalPart,
  waitForBridge,
  waitFor as waitForCondition,
} from "./harness.mjs";
import { startPulse } from "./pulse.mjs";

const run = promisify(execFile);
const SHORTCUT = "CommandOrControl+Shift+Space";
const TOKEN = "tok-dictation-81c2f07e";

const waitFor = (driver, what, condition, ms = 20000) => waitForCondition(driver, what, condition, ms);

const xdotool = (...args) => run("xdotool", args);

// The page loaded afresh (it reads the token and the voice state only at its start), with its
// test hooks, once its widget has registered the shortcut again.
async function reloadPage(driver) {
  await driver.navigate().refresh();
  await waitForBridge(driver);
  await installTestHooks(driver);
  await waitFor(driver, "the shortcut", async () => {
    const answer = await invoke(driver, "plugin:global-shortcut|is_registered", { shortcut: SHORTCUT });
    return answer.value === true;
  });
}

const widgetState = (driver) =>
  driver.executeScript("return document.querySelector('[data-testid=\"voice-widget\"]')?.dataset.state ?? null");
const panel = (driver) =>
  driver.executeScript(
    `const p = document.querySelector('[data-testid="voice-panel"]');
     const shown = p.querySelector('[title]');
     return { text: p.textContent, title: shown ? shown.title : null, opacity: getComputedStyle(p).opacity };`,
  );
// The widget's panel, shown by the pointer over the widget, says `message`.
async function hoverShows(driver, message) {
  await waitFor(driver, "the message", async () => (await panel(driver)).title === message);
  await driver.actions().move({ origin: await driver.findElement(By.css("[data-testid='voice-widget']")) }).perform();
  await waitFor(driver, "the panel to show", async () => (await panel(driver)).opacity === "1");
  assert.equal((await panel(driver)).text, message);
  await driver.actions().move({ x: 600, y: 400 }).perform();
}

const history = (driver) =>
  driver.executeScript("return (JSON.parse(localStorage.getItem('korvelvoice.state') || '{}').history) || []");

// The little-endian fields of a WAV header and how loud its samples are.
function readWav(bytes) {
  const buffer = Buffer.from(bytes);
  const samples = (buffer.length - 44) / 2;
  let loudest = 0;
  for (let i = 0; i < samples; i++) loudest = Math.max(loudest, Math.abs(buffer.readInt16LE(44 + 2 * i)));
  return {
    riff: buffer.toString("ascii", 0, 4),
    wave: buffer.toString("ascii", 8, 12),
    format: buffer.readUInt16LE(20),
    channels: buffer.readUInt16LE(22),
    rate: buffer.readUInt32LE(24),
    bits: buffer.readUInt16LE(34),
    dataBytes: buffer.readUInt32LE(40),
    seconds: samples / 16000,
    loudest,
  };
}

describe("dictation", () => {
  let pulse;
  let cloud;
  let keyring;
  let app;
  let paneId;
  let speech;
  const profile = makeProfile();

  before(async () => {
    pulse = await startPulse();
    pulse.pactl("load-module", "module-null-sink", "sink_name=speaker", "rate=16000", "channels=1");
    pulse.pactl("set-default-sink", "speaker");
    pulse.pactl("set-default-source", "speaker.monitor");
    speech = path.join(pulse.root, "speech.wav");
    // Longer than any recording here: the monitor carries sound only while the sink plays.
    execFileSync("espeak-ng", ["-s", "120", "-w", speech, Array(8).fill("next js rocks").join(", ")]);

    cloud = await startFakeCloud({ tokens: [TOKEN] });
    keyring = await startKeyring(profile);
    app = await launch({ profile, env: { ...keyring.env, ...pulse.env, KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
    // Signed in as a finished sign-in leaves it: the token in the keyring, read at the page's start.
    assert.deepEqual(await invoke(app.driver, "plugin:secret|set", { token: TOKEN }), { ok: true, value: null });
    await reloadPage(app.driver);
    const folder = path.join(profile.home, "project");
    mkdirSync(folder, { recursive: true });
    await invoke(app.driver, "plugin:event|emit", { event: "korvel://open-folder", payload: folder });
    await waitFor(app.driver, "a pane", () => anyTerminalOpen(app.driver));
    paneId = await app.driver.executeScript("return window.__korvelTest.workspace.getState().activeTab().activePaneId");
    await waitFor(app.driver, "the shell's prompt", async () => (await screenText(app.driver, paneId)).trim() !== "");
  });

  after(async () => {
    await app?.stop();
    await keyring?.stop();
    await cloud?.close();
    await pulse?.stop();
    profile.remove();
  });

  const focusTerminal = () =>
    app.driver.executeScript(
      `${terminalPart(paneById("arguments[0]"), "textarea.xterm-helper-textarea")}.focus()`,
      paneId,
    );

  const play = () => run("paplay", ["--device=speaker", speech], { env: { ...process.env, ...pulse.env } });

  it("records while the shortcut is held, sends the speech to the relay and types the text into the focused pane", async () => {
    cloud.setTranscript("next js rocks\r");
    await focusTerminal();
    const playing = play();
    await sleep(200);
    const down = Date.now();
    await xdotool("keydown", "ctrl+shift+space");
    await waitFor(app.driver, "listening", async () => (await widgetState(app.driver)) === "listening");
    const startedAfter = Date.now() - down;
    // Two seconds of recording from the moment the microphone runs.
    await sleep(2000);
    await xdotool("keyup", "ctrl+shift+space");
    await playing.catch(() => {});

    await waitFor(app.driver, "the upload", async () => cloud.uploads().length === 1);
    const [parts] = cloud.uploads();
    assert.deepEqual(
      parts.map((p) => p.name),
      ["provider", "model", "file"],
    );
    assert.deepEqual([parts[0].text, parts[1].text], ["groq", "whisper-large-v3-turbo"]);
    assert.deepEqual([parts[2].filename, parts[2].contentType], ["audio.wav", "audio/wav"]);
    const wav = readWav(parts[2].bytes);
    assert.deepEqual([wav.riff, wav.wave, wav.format, wav.channels, wav.rate, wav.bits], ["RIFF", "WAVE", 1, 1, 16000, 16]);
    assert.equal(wav.dataBytes, parts[2].size - 44);
    // The null sink renders by the clock and skips what it could not render in time, so on a
    // loaded machine the monitor carries less than the two seconds the microphone ran
    // (durationMs below); the recording is still the speech, never padding.
    assert.ok(wav.seconds > 0.3 && wav.seconds < 3.5, `${wav.seconds} s recorded, started after ${startedAfter} ms`);
    assert.ok(wav.loudest > 1000, `the loudest sample is ${wav.loudest}`);
    const upload = cloud.requests().find((r) => r.method === "POST" && r.address === "/api/proxy/transcribe");
    assert.equal(upload.bearer, "valid");

    await waitFor(app.driver, "the text in the pane", async () => (await screenText(app.driver, paneId)).includes("Next.js rocks"));
    await sleep(1500);
    const screen = await screenText(app.driver, paneId);
    // Typed on the prompt's line and left there: no command ran.
    const line = screen.split("\n").find((l) => l.includes("Next.js rocks"));
    assert.ok(line.trimEnd().endsWith("Next.js rocks"), line);
    assert.doesNotMatch(screen, /not found/);
    const entries = await history(app.driver);
    assert.equal(entries.length, 1);
    // The history keeps the transcript after the dictionary; the pane was given its blanked form.
    assert.equal(entries[0].text, "Next.js rocks\r");
    assert.match(entries[0].id, /^tx-/);
    assert.equal(entries[0].source, "Cloud");
    assert.ok(entries[0].durationMs >= 2000 && entries[0].durationMs < 4000, `${entries[0].durationMs} ms`);
  });

  it("ends a recording whose key came up before the start had answered", async () => {
    const before = cloud.uploads().length;
    cloud.setTranscript("");
    await xdotool("keydown", "ctrl+shift+space", "keyup", "ctrl+shift+space");
    await waitFor(app.driver, "the upload of the short recording", async () => cloud.uploads().length === before + 1);
    await waitFor(app.driver, "the widget to be idle", async () => (await widgetState(app.driver)) === "idle");
  });

  for (const [status, message] of [
    [403, "Cloud transcription not allowed for this account (403)."],
    [500, "Cloud transcription failed (500)."],
  ]) {
    it(`shows the relay's ${status} on the widget when hovered`, async () => {
      cloud.respond("POST", "/api/proxy/transcribe", { status, body: { error: "no" }, times: 1 });
      const count = (await history(app.driver)).length;
      await xdotool("keydown", "ctrl+shift+space");
      await sleep(600);
      await xdotool("keyup", "ctrl+shift+space");
      await hoverShows(app.driver, message);
      assert.equal((await history(app.driver)).length, count);
    });
  }

  it("puts the text at a focused field's selection, and pastes natively for a read-only one", async () => {
    cloud.setTranscript("next js");
    await app.driver.executeScript(`
      for (const [id, readOnly] of [["dictation-field", false], ["dictation-readonly", true]]) {
        const input = document.createElement("input");
        input.id = id;
        input.value = "use  now";
        input.readOnly = readOnly;
        input.style.cssText = "position:fixed;top:200px;left:300px;z-index:99";
        document.body.appendChild(input);
      }
      window.__pastes = 0;
      window.addEventListener("keydown", (e) => { if (e.ctrlKey && e.key.toLowerCase() === "v") window.__pastes++; }, true);
      const field = document.getElementById("dictation-field");
      field.focus();
      field.setSelectionRange(4, 4);`);
    const uploads = cloud.uploads().length;
    await xdotool("keydown", "ctrl+shift+space");
    await sleep(600);
    await xdotool("keyup", "ctrl+shift+space");
    await waitFor(app.driver, "the field's text", async () =>
      (await app.driver.executeScript("return document.getElementById('dictation-field').value")) === "use Next.js now",
    );
    assert.equal(await app.driver.executeScript("return window.__pastes"), 0);

    await app.driver.executeScript("document.getElementById('dictation-readonly').focus()");
    await xdotool("keydown", "ctrl+shift+space");
    await sleep(600);
    await xdotool("keyup", "ctrl+shift+space");
    await waitFor(app.driver, "the native paste", async () => (await app.driver.executeScript("return window.__pastes")) > 0);
    assert.equal(cloud.uploads().length, uploads + 2);
    assert.equal(await app.driver.executeScript("return document.getElementById('dictation-readonly').value"), "use  now");
  });

  it("in toggle mode starts on one press and ends on the next", async () => {
    await app.driver.executeScript(`
      const s = JSON.parse(localStorage.getItem('korvelvoice.state') || '{}');
      s.settings = { ...s.settings, recordingMode: 'toggle' };
      localStorage.setItem('korvelvoice.state', JSON.stringify(s));`);
    await reloadPage(app.driver);
    const uploads = cloud.uploads().length;
    await xdotool("key", "ctrl+shift+space");
    await waitFor(app.driver, "listening", async () => (await widgetState(app.driver)) === "listening");
    await sleep(800);
    assert.equal(await widgetState(app.driver), "listening");
    assert.equal(cloud.uploads().length, uploads);
    await xdotool("key", "ctrl+shift+space");
    await waitFor(app.driver, "the upload", async () => cloud.uploads().length === uploads + 1);
  });

  it("signed out, sends nothing and says so on the widget", async () => {
    assert.deepEqual(await invoke(app.driver, "plugin:secret|delete"), { ok: true, value: null });
    await reloadPage(app.driver);
    const uploads = cloud.uploads().length;
    // Still in toggle mode from the test before.
    await xdotool("key", "ctrl+shift+space");
    await waitFor(app.driver, "listening", async () => (await widgetState(app.driver)) === "listening");
    await sleep(500);
    await xdotool("key", "ctrl+shift+space");
    await hoverShows(app.driver, "Not connected to Korvel.");
    assert.equal(cloud.uploads().length, uploads);
  });
});
