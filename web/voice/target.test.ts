// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { registerPaneInput } from "../terminal/paneRegistries";
import { terminalElement } from "../testing/dom";
import { useWorkspaceStore } from "../workspace/store";
import { captureVoiceTarget, currentVoiceTarget, injectTranscript } from "./target";

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const cleanup of cleanups.splice(0)) cleanup();
  document.body.innerHTML = "";
});

function field(html: string): HTMLInputElement | HTMLTextAreaElement {
  document.body.innerHTML = html;
  const el = document.body.firstElementChild as HTMLInputElement;
  el.focus();
  return el;
}

function writerFor(paneId: string): string[] {
  const typed: string[] = [];
  cleanups.push(registerPaneInput(paneId, (text) => typed.push(text)));
  return typed;
}

describe("the dictation's target", () => {
  it("puts the text at a field's selection, the caret after it, and tells the page", async () => {
    const el = field('<input type="text" value="say hello world">');
    el.setSelectionRange(4, 9);
    let inputs = 0;
    el.addEventListener("input", () => inputs++);
    captureVoiceTarget();
    (document.activeElement as HTMLElement).blur();
    await expect(injectTranscript("goodbye")).resolves.toBe(true);
    expect(el.value).toBe("say goodbye world");
    expect([el.selectionStart, el.selectionEnd]).toEqual([11, 11]);
    expect(inputs).toBe(1);
    expect(document.activeElement).toBe(el);
  });

  it.each([
    ["a read-only field", '<input type="text" readonly value="x">'],
    ["a disabled text area", "<textarea disabled></textarea>"],
    ["the terminal's own input", '<textarea class="xterm-helper-textarea"></textarea>'],
    ["a button", "<button>b</button>"],
  ])("counts %s as none, so the host pastes", async (_, html) => {
    field(html);
    captureVoiceTarget();
    expect(currentVoiceTarget()).toEqual({ kind: "none" });
    await expect(injectTranscript("text")).resolves.toBe(false);
  });

  it("answers false for a field that left the page", async () => {
    const el = field("<textarea></textarea>");
    captureVoiceTarget();
    el.remove();
    await expect(injectTranscript("text")).resolves.toBe(false);
  });

  it("types into the focused pane's terminal with every control character a blank", async () => {
    document.body.innerHTML = '<div data-pane-id="p1"></div>';
    terminalElement(document.querySelector("[data-pane-id]")!).input.focus();
    const typed = writerFor("p1");
    captureVoiceTarget();
    expect(currentVoiceTarget()).toEqual({ kind: "terminal", paneId: "p1" });
    await expect(injectTranscript("Next.js rocks\r")).resolves.toBe(true);
    await expect(injectTranscript("one\x1b[Atwo\nthree")).resolves.toBe(true);
    expect(typed).toEqual(["Next.js rocks", "one [Atwo three"]);
  });

  it("gives a closed pane's text to the active pane of the active tab", async () => {
    document.body.innerHTML = '<div data-pane-id="gone" tabindex="0"></div>';
    (document.querySelector("[data-pane-id]") as HTMLElement).focus();
    captureVoiceTarget();
    const activePane = useWorkspaceStore.getState().activeTab().activePaneId;
    expect(activePane).toBeTruthy();
    const typed = writerFor(activePane!);
    await expect(injectTranscript("hello")).resolves.toBe(true);
    expect(typed).toEqual(["hello"]);
  });
});
