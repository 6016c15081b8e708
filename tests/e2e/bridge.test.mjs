// What the page can send the host through the bridge without taking it down.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invoke, launch, makeProfile, recordEvents, recordedEvents, sleep } from "./harness.mjs";

describe("arguments nested too deeply", () => {
  let app;
  before(async () => {
    app = await launch();
    await recordEvents(app.driver, "e2e-deep");
  });
  after(async () => {
    await app?.stop();
  });

  // A value nested `depth` levels deep, built in the page.
  const nestedCall = (command, key, depth, extra = {}) =>
    app.driver.executeAsyncScript(
      `const [command, key, depth, extra, done] = arguments;
       let value = 1;
       for (let i = 0; i < depth; i++) value = [value];
       window.__KORVEL_IPC__.invoke(command, { ...extra, [key]: value }).then(
         () => done({ ok: true }), (error) => done({ ok: false, error: String(error) }));`,
      command,
      key,
      depth,
      extra,
    );

  it("refuses them and keeps answering", async () => {
    // The page's own JSON writer gives up somewhere past 20,000 levels; deeper texts are the
    // native tests' to send.
    const cases = [
      ["plugin:event|emit", "payload", 20000, { event: "e2e-deep" }],
      ["plugin:store|set", "value", 20000, { rid: 1, key: "k" }],
    ];
    for (const [command, key, depth, extra] of cases) {
      assert.deepEqual(await nestedCall(command, key, depth, extra), {
        ok: false,
        error: `the arguments of ${command} nest deeper than 512 levels`,
      });
      assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" }, command);
    }
    // As deep as the limit allows still arrives whole (the arguments object is one level).
    assert.deepEqual(await nestedCall("plugin:event|emit", "payload", 511, { event: "e2e-deep" }), { ok: true });
    await sleep(300);
    const depthOf = (v) => (Array.isArray(v) ? 1 + depthOf(v[0]) : 0);
    const events = await recordedEvents(app.driver, "e2e-deep");
    assert.deepEqual(events.map(depthOf), [511]);
  });
});

describe("a terminal's output through the bridge", () => {
  let app;
  const profile = makeProfile();
  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("reaches the page as byte arrays holding exactly the bytes the program wrote", async () => {
    // Every byte value, many times over, so that reads are full chunks and split anywhere.
    const file = path.join(profile.root, "all-bytes");
    const pattern = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
    writeFileSync(file, Buffer.concat(Array.from({ length: 160 }, () => pattern)));
    const got = await app.driver.executeAsyncScript(
      `const [file, done] = arguments;
       const ipc = window.__KORVEL_IPC__;
       (async () => {
         // A raw terminal passes the bytes on untouched; "ready" says the mode is set.
         const id = await ipc.invoke("plugin:pty|spawn", {
           file: "/bin/sh", args: ["-c", "stty raw -echo; printf ready; cat '" + file + "'"],
           cols: 80, rows: 24, cwd: "/", env: {} });
         const bytes = [];
         const shapes = new Set();
         let longest = 0;
         for (;;) {
           let chunk;
           try { chunk = await ipc.invoke("plugin:pty|read", { pid: id }); }
           catch (e) { shapes.add("rejected:" + e); break; }
           const typed = chunk instanceof Uint8Array && chunk.length >= 1;
           shapes.add(typed ? "bytes" : Object.prototype.toString.call(chunk));
           longest = Math.max(longest, chunk.length);
           for (const b of chunk) bytes.push(b);
         }
         return { bytes, shapes: [...shapes], longest };
       })().then(done, (e) => done({ error: String(e) }));`,
      file,
    );
    assert.equal(got.error, undefined);
    assert.deepEqual(got.shapes, ["bytes", "rejected:EOF"]);
    assert.ok(got.longest <= 4096, `a read answered ${got.longest} bytes`);
    const expected = Buffer.concat([Buffer.from("ready"), readFileSync(file)]);
    assert.equal(got.bytes.length, expected.length);
    assert.ok(Buffer.from(got.bytes).equals(expected), "the bytes differ from the file's");
  });
});

describe("host commands answer in their own time", () => {
  let app;
  const profile = makeProfile();
  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("a git that waits holds up no other call, and its answer still comes", async () => {
    // The slow git waits on a pipe that this test opens only once the other calls answered.
    const gate = path.join(profile.root, "gate");
    execFileSync("mkfifo", [gate]);
    const alias = `alias.gate=!timeout 60 sh -c 'IFS= read -r line < "$1" && echo "got $line"' gate '${gate}'`;
    await app.driver.executeScript(
      `const [cwd, alias] = arguments;
       window.__slowGitDone = false;
       window.__slowGit = window.__KORVEL_IPC__.invoke("run_git", { cwd, args: ["-c", alias, "gate"] });
       window.__slowGit.finally(() => { window.__slowGitDone = true; }).catch(() => {});`,
      profile.root,
      alias,
    );
    const others = [
      ["plugin:app|version", {}],
      ["run_git", { cwd: profile.root, args: ["--version"] }],
      ["link_dir", { link: path.join(profile.home, "link"), target: profile.home }],
      ["unlink_dir", { link: path.join(profile.home, "link") }],
    ];
    for (const [command, args] of others) {
      const answer = await invoke(app.driver, command, args);
      assert.equal(answer.ok, true, `${command}: ${answer.error}`);
      if (answer.value?.success !== undefined) assert.equal(answer.value.success, true, `${command}: ${answer.value.stderr}`);
      assert.equal(await app.driver.executeScript("return window.__slowGitDone"), false, `the slow git answered before ${command}`);
    }
    writeFileSync(gate, "open\n");
    const slow = await app.driver.executeAsyncScript(
      `const done = arguments[0]; window.__slowGit.then(done, (e) => done({ error: String(e) }));`,
    );
    assert.deepEqual(slow, { stdout: "got open\n", stderr: "", code: 0, success: true });
  });
});
