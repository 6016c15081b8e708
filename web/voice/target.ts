// Where a dictation's text goes: the terminal pane or text field of the page that had the focus
// when the recording began, or (answering false) the host's paste into the focused window.
import { blankControlCharacters } from "../agents/typedText";
import { sendPaneInput } from "../terminal/paneRegistries";
import { useWorkspaceStore } from "../workspace/store";

export type VoiceTarget =
  | { kind: "none" }
  | { kind: "terminal"; paneId: string }
  | { kind: "field"; el: HTMLInputElement | HTMLTextAreaElement };

let target: VoiceTarget = { kind: "none" };

export function currentVoiceTarget(): VoiceTarget {
  return target;
}

// Input types whose value is free text with a selection.
const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", ""]);

function isTextField(el: Element): el is HTMLInputElement | HTMLTextAreaElement {
  if (el instanceof HTMLTextAreaElement) return !el.classList.contains("xterm-helper-textarea");
  return el instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(el.type);
}

export function captureVoiceTarget(): void {
  const focused = document.activeElement;
  const pane = focused?.closest("[data-pane-id]");
  const paneId = pane?.getAttribute("data-pane-id");
  if (paneId) target = { kind: "terminal", paneId };
  else if (focused && isTextField(focused) && !focused.readOnly && !focused.disabled)
    target = { kind: "field", el: focused };
  else target = { kind: "none" };
}

function intoTerminal(paneId: string, text: string): boolean {
  // Every control character a blank: a CR would submit the line and an escape edit it.
  const typed = blankControlCharacters(text);
  if (sendPaneInput(paneId, typed)) return true;
  const active = useWorkspaceStore.getState().activeTab()?.activePaneId;
  return active ? sendPaneInput(active, typed) : false;
}

function intoField(el: HTMLInputElement | HTMLTextAreaElement, text: string): boolean {
  if (!el.isConnected) return false;
  el.focus();
  const end = el.value.length;
  const from = el.selectionStart ?? end;
  const to = el.selectionEnd ?? end;
  const value = el.value.slice(0, from) + text + el.value.slice(to);
  // The element type's own setter, so that a controlled component sees the change.
  const prototype = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototype, "value")?.set;
  if (setter) setter.call(el, value);
  else el.value = value;
  const caret = from + text.length;
  el.setSelectionRange(caret, caret);
  el.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
}

export function injectTranscript(text: string): Promise<boolean> {
  const now = target;
  if (now.kind === "terminal") return Promise.resolve(intoTerminal(now.paneId, text));
  if (now.kind === "field") return Promise.resolve(intoField(now.el, text));
  return Promise.resolve(false);
}
