// The code editor, the file tree and quick open in the real window: opening, typing, saving
// and reloading files on disk; the tree's .gitignore rules, keys and context menu (with the
// file manager a fake on a private session bus); and Ctrl+P.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  countOf,
  answerDialog,
  anyTerminalOpen,
  ARTIFACTS,
  invoke,
  launch,
  makeProfile,
  screenshot,
  sleep,
  startFakeFileManager,
  startSessionBus,
} from "./harness.mjs";

const editor = (driver, expression) =>
  driver.executeScript(`const s = window.__korvelTest.editor.getState(); return (${expression});`);

async function waitFor(driver, what, condition, ms = 15000) {
  return driver.wait(async () => (await condition()) || null, ms, `timed out waiting for ${what}`);
}

const textOf = (driver, css) =>
  driver.executeScript("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);

// The text the code editor shows (it draws blanks as no-break spaces).
const shownText = (driver) =>
  driver.executeScript(
    `const lines = document.querySelector("[data-code-editor] .view-lines");
     return lines ? [...lines.children].map((line) => line.textContent.replace(/\\u00a0/g, " ")).join("\\n") : null;`,
  );

const row = (driver, file) => driver.findElement(By.css(`[role=treeitem][data-tree-path="${file}"]`));
const selectedRow = (driver) =>
  driver.executeScript(`return document.querySelector("[role=tree] [aria-selected=true]")?.dataset.treePath ?? null`);
const rowPaths = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll("[role=treeitem]")].map((e) => e.dataset.treePath)`);
const quickOpenShown = (driver) => driver.executeScript(`return !!document.querySelector("[role=dialog][aria-label='Quick open']")`);

const railPanel = (driver) =>
  driver.executeScript("return document.querySelector('aside[aria-label=\"Right rail\"]')?.dataset.railPanel");

const ctrl = (driver, key) => driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();

describe("the code editor, the file tree and quick open", () => {
  const profile = makeProfile();
  const project = path.join(profile.home, "project");
  const at = (...parts) => path.join(project, ...parts);
  mkdirSync(at("build"), { recursive: true });
  mkdirSync(at("gen"));
  mkdirSync(at("sub"));
  mkdirSync(at("a", "x"), { recursive: true });
  writeFileSync(at(".gitignore"), "build/\n*.log\n!keep.log\nsrc/gen\n");
  writeFileSync(at("sub", ".gitignore"), "build/\n");
  writeFileSync(at("sub", "build"), "a file named build\n");
  writeFileSync(at("sub", "kept.txt"), "kept\n");
  writeFileSync(at("error.log"), "e\n");
  writeFileSync(at("keep.log"), "k\n");
  writeFileSync(at("main.ts"), "const one = 1;\n");
  writeFileSync(at("second.ts"), "second\n");
  writeFileSync(at("third.ts"), "third\n");
  writeFileSync(at("xab.ts"), "x\n");
  writeFileSync(at("a", "x", "b.ts"), "b\n");
  let bus;
  let fileManager;
  let app;
  let driver;

  before(async () => {
    bus = await startSessionBus(profile);
    fileManager = await startFakeFileManager(bus);
    app = await launch({ profile, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    driver = app.driver;
    await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: project });
    await waitFor(driver, "a pane", () => anyTerminalOpen(driver));
    await waitFor(driver, "the working folder", async () => (await editor(driver, "s.workingFolder")) === project);
    await waitFor(driver, "the tree's root entries", async () => (await rowPaths(driver)).includes(at("main.ts")));
  });
  after(async () => {
    await screenshot(path.join(ARTIFACTS, "editor-last.png")).catch(() => {});
    await app?.stop();
    await fileManager?.stop();
    await bus?.stop();
    profile.remove();
  });

  it("hides what .gitignore names in its own folder and shows what a later ! rule brings back", async () => {
    const root = await rowPaths(driver);
    assert.ok(!root.includes(at("build")), "the folder build/ is hidden");
    assert.ok(!root.includes(at("error.log")));
    assert.ok(root.includes(at("keep.log")), "keep.log is shown again");
    assert.ok(root.includes(at("gen")), "a rule with a path inside is ignored");
    assert.ok(!root.includes(at(".git")));
    await row(driver, at("sub")).click();
    await waitFor(driver, "sub's entries", async () => (await rowPaths(driver)).includes(at("sub", "kept.txt")));
    assert.ok(!(await rowPaths(driver)).includes(at("sub", "build")), "the file named build is hidden too");
    const rows = await driver.findElements(By.css("[role=tree] [role=treeitem]"));
    assert.equal(await rows[0].getAttribute("aria-expanded"), "true");
    await row(driver, at("sub")).click(); // folded again
    await waitFor(driver, "sub folded", async () => !(await rowPaths(driver)).includes(at("sub", "kept.txt")));
  });

  it("moves through the rows with the arrows, Home and End", async () => {
    await row(driver, at("a")).click();
    await waitFor(driver, "a expanded", async () => (await rowPaths(driver)).includes(at("a", "x")));
    // The click on the row gave the tree the focus; the keys go where the focus is.
    const tree = { sendKeys: (...keys) => driver.actions().sendKeys(...keys).perform() };
    await tree.sendKeys(Key.ARROW_DOWN);
    assert.equal(await selectedRow(driver), at("a", "x"));
    await tree.sendKeys(Key.ARROW_RIGHT);
    await waitFor(driver, "x expanded", async () => (await rowPaths(driver)).includes(at("a", "x", "b.ts")));
    await tree.sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT);
    assert.equal(await selectedRow(driver), at("a", "x", "b.ts"), "right on an expanded folder steps in, on a file stays");
    await tree.sendKeys(Key.ARROW_LEFT);
    assert.equal(await selectedRow(driver), at("a", "x"));
    await tree.sendKeys(Key.ARROW_LEFT);
    assert.ok(!(await rowPaths(driver)).includes(at("a", "x", "b.ts")), "left collapses an expanded folder");
    await tree.sendKeys(Key.END);
    const paths = await rowPaths(driver);
    assert.equal(await selectedRow(driver), paths[paths.length - 1]);
    await tree.sendKeys(Key.ARROW_DOWN);
    assert.equal(await selectedRow(driver), paths[paths.length - 1], "down at the end stays");
    await tree.sendKeys(Key.HOME);
    assert.equal(await selectedRow(driver), project);
    await tree.sendKeys(Key.ARROW_UP);
    assert.equal(await selectedRow(driver), project);
    await row(driver, at("a")).click(); // folded again
  });

  it("opens a file that does not exist with the explanation and refuses to save it", async () => {
    const gone = at("gone.ts");
    await driver.executeScript(`window.__korvelTest.editor.getState().openFile(arguments[0])`, gone);
    // Opening a file brings the rail's editor panel forward by itself.
    await waitFor(driver, "the tab", async () => (await editor(driver, "s.activePath")) === gone);
    await waitFor(driver, "the editor panel", async () => (await railPanel(driver)) === "editor");
    // The first file shown loads the editor library, which a busy machine takes a while over.
    await waitFor(driver, "the explanation", async () => (await shownText(driver))?.startsWith("// Could not open this file:"), 60000);
    await driver.findElement(By.css("[data-code-editor] .view-lines")).click();
    await ctrl(driver, "s");
    await waitFor(driver, "the save error", async () =>
      ((await textOf(driver, "[role=alert]")) ?? "").includes("Could not save gone.ts: This file never loaded; reopen it before saving."),
    );
    assert.equal(existsSync(gone), false);
    await driver.findElement(By.css(`[data-editor-tab="${gone}"] button[aria-label="Close tab"]`)).click();
    await waitFor(driver, "the tab closed", async () => (await editor(driver, "s.tabs.length")) === 0);
  });

  it("opens a file above the read size as a tab that says why nothing was read", async () => {
    const huge = at("huge.txt");
    writeFileSync(huge, "");
    truncateSync(huge, 200 * 1024 * 1024); // sparse: no disk is spent
    await driver.executeScript(`window.__korvelTest.editor.getState().openFile(arguments[0])`, huge);
    await waitFor(driver, "the tab", async () => (await editor(driver, "s.activePath")) === huge);
    assert.equal(await editor(driver, "s.tabs.find((t) => t.path === s.activePath).readError"), true);
    await waitFor(driver, "the explanation", async () => (await shownText(driver))?.replace(/\n/g, "").includes("Nothing was read."), 60000);
    // The editor wraps the long line; its pieces joined give it back.
    const shown = (await shownText(driver)).replace(/\n/g, "");
    assert.match(shown, /^\/\/ Could not open this file:/);
    // The editor reads a file's bytes, so the byte read's cap is the one named.
    assert.match(shown, /it is 200\.0 MB, more than the 8\.0 MB a file read may hold\. Nothing was read\./);
    await driver.findElement(By.css(`[data-editor-tab="${huge}"] button[aria-label="Close tab"]`)).click();
    await waitFor(driver, "the tab closed", async () => (await editor(driver, "s.tabs.length")) === 0);
    rmSync(huge);
  });

  it("saves typed text with Ctrl+S, reloads a clean tab changed on disk, and never a dirty one or its own save", async () => {
    const file = at("main.ts");
    await row(driver, file).click();
    await waitFor(driver, "main.ts shown", async () => (await shownText(driver))?.includes("const one = 1;"));
    await driver.findElement(By.css("[data-code-editor] .view-lines")).click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys("// typed").perform();
    await waitFor(driver, "the dirty dot", async () =>
      (await countOf(driver, `[data-editor-tab="${file}"] [data-dirty]`)) === 1,
    );
    // Counts every replacement of the tab from here on: the save is one, a reload would be another.
    await driver.executeScript(`
      window.__tabChanges = 0;
      let last = window.__korvelTest.editor.getState().tabs.find((t) => t.path === arguments[0]);
      window.__korvelTest.editor.subscribe((s) => {
        const now = s.tabs.find((t) => t.path === arguments[0]);
        if (now !== last) window.__tabChanges += 1;
        last = now;
      });`, file);
    await ctrl(driver, "s");
    await waitFor(driver, "the file on disk", () => readFileSync(file, "utf8") === "const one = 1;\n// typed");
    await waitFor(driver, "the tab clean", async () => (await editor(driver, `s.tabs.find((t) => t.path === "${file}").content === s.tabs.find((t) => t.path === "${file}").savedContent`)));
    await sleep(1500);
    assert.equal(await driver.executeScript("return window.__tabChanges"), 1, "our own write came back without a reload");

    writeFileSync(file, "changed outside\n");
    await waitFor(driver, "the reload", async () => (await shownText(driver))?.startsWith("changed outside"), 5000);

    await driver.findElement(By.css("[data-code-editor] .view-lines")).click();
    await driver.actions().sendKeys(Key.END, "!").perform();
    await waitFor(driver, "dirty again", async () => (await editor(driver, `s.isDirty("${file}")`)));
    writeFileSync(file, "second outside change\n");
    await sleep(1500);
    const kept = await editor(driver, `s.tabs.find((t) => t.path === "${file}").content`);
    assert.ok(kept.includes("changed outside") && kept.includes("!"), `a dirty tab keeps the typed text: ${kept}`);
    assert.ok(!(await shownText(driver)).includes("second outside change"));
    assert.equal(await editor(driver, `s.tabs.find((t) => t.path === "${file}").savedContent`), "changed outside\n");
  });

  it("asks before closing a dirty tab, and No keeps it", async () => {
    const file = at("main.ts");
    await driver.findElement(By.css(`[data-editor-tab="${file}"] button[aria-label="Close tab"]`)).click();
    await answerDialog("Korvel", "Escape");
    await sleep(300);
    assert.equal(await editor(driver, `s.tabs.some((t) => t.path === "${file}")`), true);
    await driver.findElement(By.css(`[data-editor-tab="${file}"] button[aria-label="Close tab"]`)).click();
    await answerDialog("Korvel", "Return");
    await waitFor(driver, "the tab gone", async () => !(await editor(driver, `s.tabs.some((t) => t.path === "${file}")`)));
  });

  it("activates the right-hand neighbour when the active middle tab closes", async () => {
    for (const name of ["main.ts", "second.ts", "third.ts"]) {
      await row(driver, at(name)).click();
      await waitFor(driver, name, async () => (await editor(driver, "s.activePath")) === at(name));
    }
    await driver.findElement(By.css(`[data-editor-tab="${at("second.ts")}"]`)).click();
    await waitFor(driver, "second active", async () => (await editor(driver, "s.activePath")) === at("second.ts"));
    await driver.findElement(By.css(`[data-editor-tab="${at("second.ts")}"] button[aria-label="Close tab"]`)).click();
    await waitFor(driver, "third active", async () => (await editor(driver, "s.activePath")) === at("third.ts"));
    assert.deepEqual(await editor(driver, "s.tabs.map((t) => t.name)"), ["main.ts", "third.ts"]);
    await waitFor(driver, "third.ts shown", async () => (await shownText(driver))?.startsWith("third"));
  });

  it("opens quick open with Ctrl+P, but not from a field, the terminal or the code editor", async () => {
    await driver.findElement(By.css("[data-code-editor] .view-lines")).click();
    await ctrl(driver, "p");
    await sleep(300);
    assert.equal(await quickOpenShown(driver), false, "not from the code editor");

    await driver.findElement(By.css("[data-pane-id] .qx-terminal-inner")).click();
    await ctrl(driver, "p");
    await sleep(300);
    assert.equal(await quickOpenShown(driver), false, "not from the terminal");

    await driver.executeScript(`const field = document.createElement("input"); field.id = "probe";
      document.querySelector("[role=tablist]").append(field); field.focus();`);
    await ctrl(driver, "p");
    await sleep(300);
    assert.equal(await quickOpenShown(driver), false, "not from a text field");
    await driver.executeScript(`document.getElementById("probe").remove()`);

    await driver.findElement(By.css("[role=tablist]")).click();
    await ctrl(driver, "p");
    await waitFor(driver, "quick open", () => quickOpenShown(driver));
    const field = driver.findElement(By.css("[role=dialog][aria-label='Quick open'] input"));
    assert.equal(await field.getAttribute("placeholder"), "Search files…");
    await waitFor(driver, "the file list", async () => (await countOf(driver, "[data-quick-open]")) > 0);
    await field.sendKeys("ab");
    await waitFor(driver, "the ranking", async () => {
      const shown = await driver.executeScript(`return [...document.querySelectorAll("[data-quick-open]")].map((e) => e.dataset.quickOpen)`);
      return shown[0] === at("xab.ts") && shown.indexOf(at("a", "x", "b.ts")) > 0;
    });
    await field.sendKeys("zzzz");
    await waitFor(driver, "no match", async () => ((await textOf(driver, "[role=dialog][aria-label='Quick open']")) ?? "").includes("No matching files."));
    await field.sendKeys(Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.ENTER);
    await waitFor(driver, "xab.ts open", async () => (await editor(driver, "s.activePath")) === at("xab.ts"));
    assert.equal(await quickOpenShown(driver), false);
  });

  async function menuOn(file, item) {
    await driver.actions().contextClick(row(driver, file)).perform();
    await waitFor(driver, "the menu", async () => (await countOf(driver, "[data-file-menu]")) === 1);
    await driver.findElement(By.xpath(`//*[@data-file-menu]//button[normalize-space(.)='${item}']`)).click();
  }
  const menuText = () => textOf(driver, "[data-file-menu]");
  // The test display's keyboard types capitals and "/" wrongly; such a name is set the way
  // typing sets it, so that React hears the change.
  const setField = (field, text) =>
    driver.executeScript(
      `const field = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, arguments[1]);
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
      field,
      text,
    );

  it("renames, refusing an existing name; makes a new folder; deletes after the question", async () => {
    await menuOn(at("third.ts"), "Rename");
    const box = driver.findElement(By.css("[data-file-menu] input"));
    assert.equal(await box.getAttribute("value"), "third.ts");
    // Typed over the selected name, as a user would: the field is React's, so it hears keys.
    await driver.executeScript("arguments[0].select()", box);
    await box.sendKeys("second.ts", Key.ENTER);
    await waitFor(driver, "the refusal", async () => (await textOf(driver, "[data-file-menu] [role=alert]")) === "second.ts already exists")
      .catch(async (error) => assert.fail(`${error.message}; the box: ${await menuText()} ${await box.getAttribute("value")}`));
    assert.equal(readFileSync(at("third.ts"), "utf8"), "third\n");
    await box.sendKeys(Key.ESCAPE);
    await waitFor(driver, "the box closed", () => driver.executeScript("return !document.querySelector('[data-file-menu]')"));

    await menuOn(at("third.ts"), "Rename");
    const again = driver.findElement(By.css("[data-file-menu] input"));
    await setField(again, "Third.ts");
    assert.equal(await again.getAttribute("value"), "Third.ts");
    await again.sendKeys(Key.ENTER);
    await waitFor(driver, "the renamed row", async () => (await rowPaths(driver)).includes(at("Third.ts"))).catch(async (error) =>
      assert.fail(`${error.message}; the menu: ${await menuText()}; on disk: ${readdirSync(project).join(" ")}; rows: ${await rowPaths(driver)}`),
    );
    assert.equal(readFileSync(at("Third.ts"), "utf8"), "third\n");
    assert.equal(existsSync(at("third.ts")), false);

    await menuOn(project, "New Folder");
    const folderBox = driver.findElement(By.css("[data-file-menu] input"));
    await setField(folderBox, "made/inner");
    await folderBox.sendKeys(Key.ENTER);
    await waitFor(driver, "the new folder", async () => (await rowPaths(driver)).includes(at("made"))).catch(async (error) =>
      assert.fail(`${error.message}; the menu: ${await menuText()}; on disk: ${readdirSync(project).join(" ")}; rows: ${(await rowPaths(driver)).map((p) => path.basename(p))}`),
    );

    await menuOn(at("keep.log"), "Delete");
    assert.ok((await menuText()).includes("This file is deleted from disk. There is no undo."));
    await driver.findElement(By.xpath("//*[@data-file-menu]//button[normalize-space(.)='Cancel']")).click();
    assert.ok(existsSync(at("keep.log")));
    await menuOn(at("made"), "Delete");
    assert.ok((await menuText()).includes("This folder and everything inside it is deleted from disk. There is no undo."));
    await driver.findElement(By.xpath("//*[@data-file-menu]//button[normalize-space(.)='Delete']")).click();
    await waitFor(driver, "the folder gone", async () => !(await rowPaths(driver)).includes(at("made")));
    assert.equal(existsSync(at("made")), false);
  });

  it("shows an item in the file manager with Reveal in Explorer", async () => {
    await menuOn(at("keep.log"), "Reveal in Explorer");
    await waitFor(driver, "the ShowItems call", () => fileManager.calls().length === 1);
    assert.deepEqual(fileManager.calls(), [[`file://${at("keep.log")}`]]);
    // Counted in the page: a handle to the menu taken as it closes goes stale.
    await waitFor(driver, "the menu closed", () => driver.executeScript("return !document.querySelector('[data-file-menu]')"));
    await screenshot(path.join(ARTIFACTS, "editor-tree.png"));
  });

  it("reads the folders again on Refresh and keeps showing their rows meanwhile", async () => {
    await row(driver, at("a")).click();
    await waitFor(driver, "a expanded", async () => (await rowPaths(driver)).includes(at("a", "x")));
    const before = (await rowPaths(driver)).length;
    // The fewest rows the tree showed at any moment from here on.
    await driver.executeScript(`
      const tree = document.querySelector("[role=tree]");
      window.__fewestRows = tree.querySelectorAll("[role=treeitem]").length;
      new MutationObserver(() => {
        window.__fewestRows = Math.min(window.__fewestRows, tree.querySelectorAll("[role=treeitem]").length);
      }).observe(tree, { childList: true, subtree: true });`);
    writeFileSync(at("a", "fresh.ts"), "");
    await driver.findElement(By.css("button[aria-label=Refresh]")).click();
    await waitFor(driver, "the new file's row", async () => (await rowPaths(driver)).includes(at("a", "fresh.ts")));
    assert.equal(await driver.executeScript("return window.__fewestRows"), before);
    await row(driver, at("a")).click(); // folded again
  });

  const openByScript = async (file) => {
    await driver.executeScript(`window.__korvelTest.editor.getState().openFile(arguments[0])`, file);
    await waitFor(driver, `${file} active`, async () => (await editor(driver, "s.activePath")) === file);
  };

  it("opens files that are not UTF-8 text read-only with the reason, and typing and Ctrl+S leave their bytes", async () => {
    mkdirSync(at("bytes"), { recursive: true });
    const cases = [
      ["latin1.txt", Buffer.from("caf\xe9 cr\xe8me\n", "latin1")],
      ["tool.bin", readFileSync("/bin/true").subarray(0, 4096)],
    ];
    for (const [name, bytes] of cases) {
      const file = at("bytes", name);
      writeFileSync(file, bytes);
      await openByScript(file);
      const reason = `${name} is not UTF-8 text; it was opened read-only and nothing will be written`;
      // The long line may be wrapped on screen.
      await waitFor(driver, `${name}'s reason shown`, async () =>
        (await shownText(driver))?.replace(/\s+/g, " ").includes(reason), 60000);
      await driver.findElement(By.css("[data-code-editor] .view-lines")).click();
      await driver.actions().sendKeys("typed").perform();
      await ctrl(driver, "s");
      await waitFor(driver, "the save refused", async () =>
        ((await textOf(driver, "[role=alert]")) ?? "") === `Could not save ${name}: ${reason}`,
      );
      assert.equal(await editor(driver, `s.tabs.find((t) => t.path === ${JSON.stringify(file)})?.readError`), true);
      assert.equal(await editor(driver, `s.isDirty(${JSON.stringify(file)})`), false, "the editor took no typing");
      assert.ok(!(await shownText(driver)).includes("typed"), "the editor shows no typing");
      assert.ok(readFileSync(file).equals(bytes), `${name} is unchanged on disk`);
    }
  });

  it("keeps a CRLF file's line ends through typing and Ctrl+S", async () => {
    const file = at("bytes", "crlf.txt");
    writeFileSync(file, "one\r\ntwo\r\n");
    await openByScript(file);
    await waitFor(driver, "crlf.txt shown", async () => (await shownText(driver))?.startsWith("one\ntwo"), 60000);
    await driver.findElement(By.css("[data-code-editor] .view-lines")).click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).sendKeys("zero ").perform();
    await waitFor(driver, "dirty", async () => await editor(driver, `s.isDirty(${JSON.stringify(file)})`));
    await ctrl(driver, "s");
    await waitFor(driver, "the file on disk", () => readFileSync(file, "utf8") === "zero one\r\ntwo\r\n").catch(
      async (error) => {
        const tab = await editor(driver, `JSON.stringify(s.tabs.find((t) => t.path === ${JSON.stringify(file)}))`);
        throw new Error(`${error.message}: on disk ${JSON.stringify(readFileSync(file, "utf8"))}, tab ${tab}`);
      },
    );
  });

  // Each language the editor names colours its text: one colour all over is no colouring at all.
  it("colours JSON and every other language it names", async () => {
    mkdirSync(at("langs"), { recursive: true });
    const samples = {
      "package.json": '{\n  "name": "demo",\n  "version": 1,\n  "private": true\n}\n',
      "main.rs": 'fn main() {\n    let x = "hi"; // note\n}\n',
      "main.go": 'package main\n\nfunc main() {\n\ts := "hi"\n}\n',
      "app.py": 'def f():\n    return "hi"  # note\n',
      "conf.yaml": 'key: "value"\nn: 3 # note\n',
      "Cargo.toml": '[package]\nname = "demo"\n',
      "README.md": "# Title\n\nSome *text* and `code`.\n",
    };
    const colours = {};
    for (const [name, text] of Object.entries(samples)) {
      const file = at("langs", name);
      writeFileSync(file, text);
      await openByScript(file);
      await waitFor(driver, `${name} shown`, async () => (await shownText(driver))?.includes(text.split("\n")[0].slice(0, 6)), 60000);
      colours[name] = await waitFor(
        driver,
        `${name} coloured`,
        async () => {
          const found = await driver.executeScript(
            `const spans = document.querySelectorAll("[data-code-editor] .view-lines span span");
             return [...new Set([...spans].filter((e) => e.textContent.trim()).map((e) => getComputedStyle(e).color))];`,
          );
          return found.length > 1 ? found : null;
        },
        15000,
      ).catch(() => []);
    }
    for (const [name, found] of Object.entries(colours))
      assert.ok(found.length > 1, `${name} is drawn in more than one colour: ${JSON.stringify(found)}`);
  });

  it("scrolls the tab strip to the active tab", async () => {
    mkdirSync(at("many"), { recursive: true });
    const files = Array.from({ length: 10 }, (_, i) => at("many", `a-long-file-name-${i}.ts`));
    for (const file of files) {
      writeFileSync(file, "x\n");
      await openByScript(file);
    }
    const inView = (file) =>
      driver.executeScript(
        `const strip = document.querySelector("[role=tablist][aria-label='Open files']").getBoundingClientRect();
         const tab = document.querySelector('[data-editor-tab="' + arguments[0] + '"]').getBoundingClientRect();
         return tab.left >= strip.left - 1 && tab.right <= strip.right + 1;`,
        file,
      );
    assert.equal(
      await driver.executeScript(`const s = document.querySelector("[role=tablist][aria-label='Open files']"); return s.scrollWidth > s.clientWidth;`),
      true,
      "the tabs are wider than the strip",
    );
    await waitFor(driver, "the last tab in view", () => inView(files.at(-1)), 5000);
    await openByScript(at("main.ts")); // the first tab, scrolled out of view to the left
    await waitFor(driver, "the first tab in view", () => inView(at("main.ts")), 5000);
  });

  // Last: it moves the window to another working folder.
  it("says under a folder why it could not be read, where it showed an empty folder", async () => {
    // Beside the profile's home, so outside the folders the application may read.
    const outside = path.join(profile.root, "outside");
    mkdirSync(outside);
    writeFileSync(path.join(outside, "hidden.ts"), "");
    await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: outside });
    await waitFor(driver, "the new working folder", async () => (await editor(driver, "s.workingFolder")) === outside);
    const reason = await waitFor(driver, "the reason under the root", () =>
      textOf(driver, `[data-tree-unreadable="${outside}"]`),
    );
    assert.match(reason, new RegExp(`Access to "${outside}" is refused: it lies outside the folders this application may use`));
    assert.deepEqual(await rowPaths(driver), [outside]);
  });
});
