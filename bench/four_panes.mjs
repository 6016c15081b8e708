// Four panes of the application started as a user starts it, one command typed into each, and
// whether each shell has finished it. A split grows the tab to the next larger layout, so two
// panes become four at once and the focus lands on the last: the command goes into the panes by
// moving the focus with Ctrl+Tab, not after each split. Each shell marks the end of its command
// with a file named by its own process id, which tells which of the shells ran it.

import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

const { setUpStep } = await import("../tests/e2e/harness.mjs");
const { cwdOf, splitPane } = await import("../tests/e2e/userRun.mjs");

export const PANES = 4;

// What the panes are given to type: a script in their shell's working folder, read by the shell
// itself (so `$$` is its own). Each typed key redraws the window, tens of milliseconds of
// processor time with four panes in software: the script's name is a few keys where the marked
// command line was about a hundred.
const SCRIPT = ".bench-command";

// The line a shell runs: `command`, then its mark in `marks`.
export const markedLine = (command, marks) => `${command}; : > ${marks}/$$`;

// Whether `shell` has marked the end of its command in `marks`.
export const marked = (shell, marks) => existsSync(path.join(marks, String(shell)));

// Whether every one of `shells` has.
export const allMarked = (shells, marks) => shells.length > 0 && shells.every((pid) => marked(pid, marks));

// Splits the window's only pane into four and types `command`, marked, into each; returns the
// four shells.
export async function commandInFourPanes(app, command, marks) {
  mkdirSync(marks, { recursive: true });
  while (app.shells().length < PANES) {
    const before = app.shells().length;
    if (!(await splitPane(app))) throw new Error(`set-up: Ctrl+Shift+D made no pane beside the ${before} there were`);
  }
  const shells = app.shells();
  if (shells.length !== PANES) throw new Error(`set-up: the splits made ${shells.length} panes, not ${PANES}`);
  for (const shell of shells) {
    const folder = cwdOf(shell);
    if (!folder) throw new Error(`set-up: the working folder of shell ${shell} could not be read`);
    writeFileSync(path.join(folder, SCRIPT), `${markedLine(command, marks)}\n`);
  }
  // The last pane has the focus; Ctrl+Tab goes on to the first, the second and the third.
  for (let i = 0; i < PANES; i++) {
    if (i > 0) await app.key("ctrl+Tab");
    await app.type(`. ./${SCRIPT}`);
    await app.key("Return");
  }
  return shells;
}

// Sends `command`, marked, to each of the bare page's `PANES` terminals (bare_terminals.mjs).
export function commandInBarePage(bare, command, marks) {
  mkdirSync(marks, { recursive: true });
  for (let i = 0; i < PANES; i++) bare.send(i, `${markedLine(command, marks)}\r`);
}

// Waits until each of `shells` has marked the end of its command, at most `ms`; returns the
// seconds that took. The marks name the shells that missed it when they do not all come.
export async function untilAllMarked(shells, marks, ms) {
  const start = Date.now();
  await setUpStep(
    `each of the ${shells.length} shells to finish its command`,
    () => allMarked(shells, marks),
    ms,
    250,
  ).catch((error) => {
    const missing = shells.filter((pid) => !marked(pid, marks));
    throw new Error(`${error.message} (no mark from shell ${missing.join(", ")})`);
  });
  return (Date.now() - start) / 1000;
}
