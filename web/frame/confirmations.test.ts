import { describe, expect, it } from "vitest";
import {
  closingTabCommandsQuestion,
  closingTabQuestion,
  confirmUnsavedBeforeClose,
  confirmUnsavedBeforeUpdate,
  dirtyTabNames,
  goingHomeQuestion,
  layoutChangeQuestion,
  waitingMailTitle,
  type CloseState,
} from "./confirmations";

const tab = (path: string, dirty: boolean) => ({ path, content: dirty ? "new" : "same", savedContent: "same" });

// A window whose close requests run the handler, as the bridge's onCloseRequested does.
function fakeWindow(names: string[], answers: boolean[]) {
  const asked: string[] = [];
  let closed = false;
  const state: CloseState = { confirmed: false };
  const ops = {
    dirtyNames: () => names,
    confirm: async (message: string) => {
      asked.push(message);
      return answers.shift() ?? false;
    },
    closeWindow: () => requestClose(),
  };
  async function requestClose(): Promise<void> {
    let prevented = false;
    await confirmUnsavedBeforeClose({ preventDefault: () => (prevented = true) }, ops, state);
    if (!prevented) closed = true;
  }
  return { asked, requestClose, closed: () => closed };
}

describe("confirmUnsavedBeforeClose", () => {
  it("lists the dirty tabs; no keeps the window, yes closes it without asking again", async () => {
    const window = fakeWindow(["main.ts", "notes.md"], [false, true]);
    await window.requestClose();
    expect(window.closed()).toBe(false);
    expect(window.asked).toEqual(["Unsaved changes in main.ts, notes.md. Close without saving?"]);
    await window.requestClose();
    expect(window.closed()).toBe(true);
    expect(window.asked).toHaveLength(2);
  });

  it("closes at once without dirty tabs", async () => {
    const window = fakeWindow([], []);
    await window.requestClose();
    expect(window.closed()).toBe(true);
    expect(window.asked).toEqual([]);
  });
});

describe("confirmUnsavedBeforeUpdate", () => {
  it("answers true without asking when nothing is dirty, else the user's answer", async () => {
    const asked: string[] = [];
    const confirm = async (message: string) => (asked.push(message), false);
    expect(await confirmUnsavedBeforeUpdate({ dirtyNames: () => [], confirm })).toBe(true);
    expect(await confirmUnsavedBeforeUpdate({ dirtyNames: () => ["a.ts"], confirm })).toBe(false);
    expect(asked).toEqual(["Unsaved changes in a.ts. The app closes to install the update. Continue without saving?"]);
  });
});

describe("dirtyTabNames", () => {
  it("names dirty tabs in order by the last segment of either separator", () => {
    expect(
      dirtyTabNames([
        tab("/w/src/main.ts", true),
        tab("/w/clean.ts", false),
        tab("C:\\w\\notes.md", true),
        tab("/w/dir/", true),
      ]),
    ).toEqual(["main.ts", "notes.md", "/w/dir/"]);
  });
});

describe("questions", () => {
  it.each([
    [
      goingHomeQuestion(1),
      "1 agent is still running. Going home closes the workspace, stops it and discards the output. Close anyway?",
    ],
    [
      goingHomeQuestion(2),
      "2 agents are still running. Going home closes the workspace, stops them and discards the output. Close anyway?",
    ],
    [
      closingTabQuestion(1),
      "1 agent is still running in this tab. Closing it stops it and discards the output. Close anyway?",
    ],
    [
      closingTabQuestion(3),
      "3 agents are still running in this tab. Closing it stops them and discards the output. Close anyway?",
    ],
    [
      closingTabCommandsQuestion(1),
      "1 command is still running in this tab. Closing it stops it and discards the output. Close anyway?",
    ],
    [
      closingTabCommandsQuestion(2),
      "2 commands are still running in this tab. Closing it stops them and discards the output. Close anyway?",
    ],
    [
      layoutChangeQuestion(1),
      "This layout has fewer panes. 1 agent would be closed and its output discarded. Continue?",
    ],
    [
      layoutChangeQuestion(2),
      "This layout has fewer panes. 2 agents would be closed and their output discarded. Continue?",
    ],
    [waitingMailTitle(1), "1 note waiting to be delivered. See Mail."],
    [waitingMailTitle(3), "3 notes waiting to be delivered. See Mail."],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
