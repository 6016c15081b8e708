// Opening and closing panes and tabs and switching layouts in the window started as a user
// starts it, with the keys and the controls a user presses. Nothing inside the page is asked
// what happened: each step is known to have worked by the shells that start and end with its
// panes.
//
// The web engine hands a busy page one key at a time and one mouse event at a time, from two
// queues: a click can overtake keys still waiting, and keys a click. So the keys and the clicks
// of a run never race: a click comes only once the keys before it are seen to have acted (the
// file a typed command makes, the shell a split starts), keys after a click only once the
// click is seen to have acted, and the focus is moved with keys (Ctrl+Tab), which keep their
// order with the keys typed after them.
//
// The controls are found where the window puts them: it opens at 1600x1000 at the top left of
// the screen with the side panels at their first widths, so the tab bar, the layout picker
// and the pane grid sit at fixed places.

import { setUpMs, sleep } from "./harness.mjs";
import { cwdOf, eventually } from "./userRun.mjs";

export const WINDOW_SIZE = { width: 1600, height: 1000 };

// The pane grid between the file browser and the right rail: its columns share the width,
// its rows the height, 8 px apart.
const GRID = { left: 233, right: 1167, top: 120, bottom: 992, gap: 8 };
const LAYOUT_GRID = { six: [3, 2], eight: [4, 2], ten: [5, 2] };

function paneBox(layoutId, index) {
  const [cols, rows] = LAYOUT_GRID[layoutId];
  const width = (GRID.right - GRID.left - GRID.gap * (cols - 1)) / cols;
  const height = (GRID.bottom - GRID.top - GRID.gap * (rows - 1)) / rows;
  const col = index % cols;
  const row = Math.floor(index / cols);
  const left = GRID.left + col * (width + GRID.gap);
  const top = GRID.top + row * (height + GRID.gap);
  return { left, top, right: left + width, bottom: top + height };
}

// The centre of a pane's close button, the last one of its header.
export function closeButtonOf(layoutId, index) {
  const { top, right } = paneBox(layoutId, index);
  return [Math.round(right - 20), Math.round(top + 16)];
}

// The first pane, where the questions are typed, sits at the top left of the grid in every layout.
export const QUESTION_PANE = [300, 300];
const LAYOUT_BUTTON = [106, 91];
const LAYOUT_OPTION = { six: [139, 228], eight: [223, 228], ten: [307, 228] };
// The home view of a new tab lists the one folder the run opened first among its local workspaces.
const RECENT_FOLDER = [120, 96];

export async function pickLayout(app, layoutId) {
  await app.click(...LAYOUT_BUTTON);
  await sleep(400);
  await app.click(...LAYOUT_OPTION[layoutId]);
}

// Ctrl+Tab makes the next pane active and focuses its terminal, wrapping around after the
// last; Ctrl+Shift+Tab goes back. From the question pane, there and back; from the last pane,
// one step forward.
export async function focusQuestionPaneFrom(app, active) {
  await app.focus();
  if (active === "last") await app.key("ctrl+Tab");
  else await app.key("ctrl+Tab", "ctrl+shift+Tab");
}

// Nothing once `test` holds; `failure`, the reason the step gives up, when it never did within
// the set-up deadline of `ms`.
async function waitFor(test, failure, ms = 20000) {
  return (await eventually(test, setUpMs(ms), 200)) ? undefined : failure;
}

// The first tab at six panes: the question pane, the four flooding ones and one idle. Each
// step goes from there and comes back over the cycle. `shells` is the number of shells it
// leaves, counted from that of the first tab at six panes; `active`, the pane it leaves active.
// Growing adds its panes at the end and shrinking drops panes from the end, so the first six
// panes, those of the load, are never touched: the close buttons clicked are those of the
// seventh and eighth pane.
export const CHURN_STEPS = [
  {
    name: "split a pane (Ctrl+Shift+D: six -> eight panes)",
    shells: 2,
    active: "last",
    act: (app) => app.key("ctrl+shift+d"),
  },
  { name: "close the eighth pane with its close button", shells: 1, act: (app) => app.click(...closeButtonOf("eight", 7)) },
  { name: "close the seventh pane with its close button (back to six)", shells: 0, act: (app) => app.click(...closeButtonOf("eight", 6)) },
  { name: "layout ten from the layout picker", shells: 4, act: (app) => pickLayout(app, "ten") },
  { name: "layout eight from the layout picker", shells: 2, act: (app) => pickLayout(app, "eight") },
  { name: "layout six from the layout picker", shells: 0, act: (app) => pickLayout(app, "six") },
  {
    name: "open a tab (Ctrl+T) on the recent folder (its home view's list), back to the first (Ctrl+1)",
    shells: 1,
    async act(app, churn) {
      const before = new Set(app.shells());
      await app.key("ctrl+t");
      // The new tab's home view already runs the shell of its empty pane, in the home folder.
      const newShell = () => app.shells().find((pid) => !before.has(pid));
      const home = await waitFor(newShell, "Ctrl+T opened no tab");
      if (home) return home;
      churn.secondTab = "home";
      const homeShell = newShell();
      await app.click(...RECENT_FOLDER);
      // The folder opens in the tab: its pane and shell take the empty one's place.
      const opened = await waitFor(
        () => app.shells().some((pid) => !before.has(pid) && pid !== homeShell && cwdOf(pid) === churn.folder),
        "the recent folder opened no workspace",
      );
      if (opened) return opened;
      churn.secondTab = "workspace";
      await app.key("ctrl+1");
    },
  },
  {
    name: "close the second tab (Ctrl+2, Ctrl+W)",
    shells: 0,
    // Ctrl+W closes the tab in front: only with a second tab is the one that Ctrl+2 brings there.
    needsSecondTab: true,
    async act(app, churn) {
      await app.key("ctrl+2", "ctrl+w");
      churn.secondTab = null;
    },
  },
];

// Runs the steps one after the other, each to its end: `step()` acts, waits until the shells
// show its effect and hands the focus back to the question pane. A step starts only from the
// state the one before left; otherwise, or when a step fails, the churn goes back to one tab
// of six panes.
export class Churn {
  constructor(app, { folder }) {
    this.app = app;
    this.folder = folder;
    this.baseShells = app.shells().length;
    this.expectedShells = this.baseShells;
    this.secondTab = null;
    this.next = 0;
    this.results = CHURN_STEPS.map(({ name }) => ({ name, done: 0, failed: 0 }));
    this.failures = [];
  }

  async step() {
    const index = this.next;
    const step = CHURN_STEPS[index];
    this.next = (index + 1) % CHURN_STEPS.length;
    const before = this.app.shells().length;
    let failure =
      before !== this.expectedShells
        ? `${this.expectedShells} shells expected before it, ${before} found`
        : step.needsSecondTab && this.secondTab !== "workspace"
          ? "there is no second tab to close"
          : await step.act(this.app, this);
    const expected = this.baseShells + step.shells;
    failure ??= await waitFor(() => this.app.shells().length === expected, `${before} shells before, ${expected} expected, ${this.app.shells().length} after`);
    if (process.env.KORVEL_SOAK_TRACE) console.error(`[churn] ${new Date().toISOString().slice(11, 19)} ${step.name}: ${failure ?? "done"}`);
    if (!failure) {
      await focusQuestionPaneFrom(this.app, step.active);
      this.expectedShells = expected;
      this.results[index].done++;
      return;
    }
    this.results[index].failed++;
    this.failures.push(`${step.name}: ${failure}`);
    await this.backToOneTabOfSix();
  }

  // One tab of six panes again, from wherever a failed step left the window.
  async backToOneTabOfSix() {
    if (this.secondTab === "home") {
      // The home view takes no tab keys: the folder's row makes the new tab a workspace again.
      await this.app.click(...RECENT_FOLDER);
      await sleep(2000);
      this.secondTab = "workspace";
    }
    if (this.secondTab === "workspace") {
      await this.app.key("ctrl+2", "ctrl+w");
      this.secondTab = null;
      await sleep(2000);
    }
    await this.app.key("ctrl+1");
    await sleep(2000);
    await pickLayout(this.app, "six");
    await waitFor(() => this.app.shells().length === this.baseShells, "");
    await focusQuestionPaneFrom(this.app, "question");
    this.expectedShells = this.app.shells().length;
    this.next = 0;
  }
}
