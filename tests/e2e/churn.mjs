// Opening and closing panes and tabs and switching layouts in the window started as a user
// starts it, with the keys and the controls a user presses. Nothing inside the page is asked
// what happened: each step is known to have worked by its shells, which start and end with its
// panes, and, before a key that would close the wrong tab, by what the screen shows.
//
// The controls are found where the window puts them: it opens at 1600x1000 at the top left of
// the screen with the side panels at their first widths, so the tab bar, the layout picker
// and the pane grid sit at fixed places.

import { sleep } from "./harness.mjs";
import { eventually, longestRow, screenRgb } from "./userRun.mjs";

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

export function paneCentre(layoutId, index) {
  const { left, top, right, bottom } = paneBox(layoutId, index);
  return [Math.round((left + right) / 2), Math.round((top + bottom) / 2)];
}

// The centre of a pane's close button, the last one of its header.
export function closeButtonOf(layoutId, index) {
  const { top, right } = paneBox(layoutId, index);
  return [Math.round(right - 20), Math.round(top + 16)];
}

// The first pane of the first tab sits at the top left of the grid in every layout used here.
export const QUESTION_PANE = [300, 300];
const FIRST_TAB = [40, 54];
const LAYOUT_BUTTON = [106, 91];
const LAYOUT_OPTION = { six: [139, 228], eight: [223, 228], ten: [307, 228] };
// The home view of a new tab lists the one folder the run opened under "Recent".
const RECENT_FOLDER = [800, 618];
const BACK_TO_WORKSPACE = [846, 515];

// The active pane's border; only a tab of one pane shows it across the grid's width.
const accentOrange = (r, g, b) => r > 230 && g > 90 && g < 125 && b > 35 && b < 70;
export async function singlePaneTabShown() {
  return longestRow(await screenRgb(), accentOrange) > 800;
}

// The home view's "Open folder" button, filled with the accent colour, covers this spot.
async function homeViewShown() {
  const { width, data } = await screenRgb();
  return [[615, 505], [700, 525]].every(([x, y]) => accentOrange(data[(y * width + x) * 3], data[(y * width + x) * 3 + 1], data[(y * width + x) * 3 + 2]));
}

export async function pickLayout(app, layoutId) {
  await app.click(...LAYOUT_BUTTON);
  await sleep(400);
  await app.click(...LAYOUT_OPTION[layoutId]);
  await sleep(300);
}

// The web engine hands a busy page the next key only once it has taken the one before, and
// queues mouse events apart: a click can overtake keys still queued. So a step clicks after a
// key only once the key is seen to have acted, and starts only once every question typed has
// been answered (see soak.mjs).
// Nothing once `test` holds; `failure`, the reason the step gives up, when it never did.
async function waitFor(test, failure) {
  return (await eventually(test, 15000, 300)) ? undefined : failure;
}

// The first tab at six panes: the question pane, the four flooding ones and one idle. Each step
// goes from there and comes back over the cycle; `shells` is the number of shells it leaves,
// counted from that of the first tab at six panes. Growing adds its panes at the end and
// shrinking drops panes from the end, so the first six panes, those of the load, are never
// touched; the close buttons clicked are those of the seventh and eighth pane.
export const CHURN_STEPS = [
  {
    name: "split the question pane (Ctrl+Shift+D: six -> eight panes)",
    shells: 2,
    async act(app, { shellsAfter }) {
      await app.click(...QUESTION_PANE);
      await app.key("ctrl+shift+d");
      return waitFor(() => app.shells().length === shellsAfter, "the split added no panes");
    },
  },
  { name: "close the eighth pane with its close button", shells: 1, act: (app) => app.click(...closeButtonOf("eight", 7)) },
  { name: "close the seventh pane with its close button (back to six)", shells: 0, act: (app) => app.click(...closeButtonOf("eight", 6)) },
  { name: "layout ten from the layout picker", shells: 4, act: (app) => pickLayout(app, "ten") },
  { name: "layout eight from the layout picker", shells: 2, act: (app) => pickLayout(app, "eight") },
  {
    name: "layout six from the layout picker",
    shells: 0,
    reset: true,
    fromAnyState: true,
    async act(app) {
      if (await homeViewShown()) await app.click(...BACK_TO_WORKSPACE);
      await app.click(...FIRST_TAB);
      await pickLayout(app, "six");
    },
  },
  {
    name: "open a tab (Ctrl+T) on the recent folder, back to the first tab",
    shells: 1,
    // A tab that opened stays in front when the way back failed: the next step closes it.
    onFailure: "close the second tab",
    async act(app) {
      await app.key("ctrl+t");
      const home = await waitFor(homeViewShown, "Ctrl+T showed no home view");
      if (home) return home;
      await app.click(...RECENT_FOLDER);
      const opened = await waitFor(singlePaneTabShown, "the recent folder opened no workspace");
      if (opened) return opened;
      await app.click(...FIRST_TAB);
      return waitFor(async () => !(await singlePaneTabShown()), "the first tab did not come back to the front");
    },
  },
  {
    name: "close the second tab",
    shells: 0,
    // It closes nothing unless the screen shows the second tab in front.
    fromAnyState: true,
    async act(app) {
      await app.key("ctrl+2");
      // Ctrl+W closes the tab in front: without the second tab shown, it would close the load.
      const front = await waitFor(singlePaneTabShown, "the second tab did not come to the front");
      if (front) return front;
      await app.key("ctrl+w");
      return waitFor(async () => !(await singlePaneTabShown()), "Ctrl+W left the second tab in front");
    },
  },
];

const RESET_STEP = CHURN_STEPS.findIndex((step) => step.reset);

// Runs the steps one after the other, one at a time: `start()` acts (and hands the focus back
// to the question pane), `check()` tells, without waiting, whether the shells show the step's
// effect yet. A step starts only from the state the one before left; otherwise, or when a step
// fails, the churn goes on from the layout of six panes.
export class Churn {
  constructor(app, { deadlineMs = 20000 } = {}) {
    this.app = app;
    this.deadlineMs = deadlineMs;
    this.baseShells = app.shells().length;
    this.next = 0;
    this.expectedShells = this.baseShells;
    this.pending = null;
    this.results = CHURN_STEPS.map(({ name }) => ({ name, done: 0, failed: 0 }));
    this.failures = [];
  }

  get busy() {
    return this.pending !== null;
  }

  async start() {
    let index = this.next;
    const before = this.app.shells().length;
    if (before !== this.expectedShells && !CHURN_STEPS[index].fromAnyState) {
      this.failures.push(`before "${CHURN_STEPS[index].name}": ${this.expectedShells} shells expected, ${before} found; going on from six panes`);
      index = RESET_STEP;
    }
    const step = CHURN_STEPS[index];
    this.next = (index + 1) % CHURN_STEPS.length;
    const expected = this.baseShells + step.shells;
    this.expectedShells = expected;
    const refused = await step.act(this.app, { shellsAfter: expected });
    await this.app.click(...QUESTION_PANE);
    if (typeof refused === "string") {
      this.fail(index, refused);
      return;
    }
    this.pending = { index, expected, before, deadline: Date.now() + this.deadlineMs };
  }

  check() {
    if (!this.pending) return;
    const { index, expected, before, deadline } = this.pending;
    const now = this.app.shells().length;
    if (now === expected) {
      this.results[index].done++;
      this.pending = null;
    } else if (Date.now() > deadline) {
      this.pending = null;
      this.fail(index, `${before} shells before, ${expected} expected, ${now} after`);
    }
  }

  fail(index, why) {
    this.results[index].failed++;
    this.failures.push(`${CHURN_STEPS[index].name}: ${why}`);
    const { reset, onFailure } = CHURN_STEPS[index];
    if (onFailure) this.next = CHURN_STEPS.findIndex((step) => step.name === onFailure);
    else if (!reset) this.next = RESET_STEP;
  }
}
