// Mounting React trees into the test page (happy-dom) and acting on them as a user would:
// presses, typing into fields and keys. Every step runs inside act(), so the tree has
// re-rendered by the time it returns.
import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";

import { TERMINAL_ELEMENT_CLASS } from "../records/editable";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  host: HTMLElement;
  render(element: ReactElement): void;
  unmount(): void;
}

const mounted = new Set<Mounted>();

export function mount(element: ReactElement): Mounted {
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root: Root = createRoot(host);
  const handle: Mounted = {
    host,
    render: (next) => act(() => root.render(next)),
    unmount: () => {
      if (!mounted.delete(handle)) return;
      act(() => root.unmount());
      host.remove();
    },
  };
  mounted.add(handle);
  handle.render(element);
  return handle;
}

/** Unmounts every tree still mounted; for afterEach. */
export function unmountAll(): void {
  for (const handle of [...mounted]) handle.unmount();
}

export function press(element: Element): void {
  act(() => {
    element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    element.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    element.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  });
}

/** Sets a field's text the way typing does, so that React hears the change. */
export function typeInto(field: HTMLTextAreaElement | HTMLInputElement, text: string): void {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export function key(element: Element, name: string, options: { shiftKey?: boolean } = {}): void {
  act(() => {
    element.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true, ...options }));
  });
}

export function byLabel<T extends Element = HTMLElement>(scope: ParentNode, label: string): T {
  const found = scope.querySelector<T>(`[aria-label="${label.replace(/"/g, '\\"')}"]`);
  if (!found) throw new Error(`nothing is labelled ${JSON.stringify(label)}`);
  return found;
}

export function buttonByText(scope: ParentNode, text: string): HTMLButtonElement {
  const found = [...scope.querySelectorAll("button")].find((button) => button.textContent?.trim() === text);
  if (!found) throw new Error(`no button reads ${JSON.stringify(text)}`);
  return found;
}

/** Runs a change outside the tree (a store's update) and lets the tree redraw. */
export function change(run: () => void): void {
  act(run);
}

/**
 * A pane's terminal element as the page builds it, appended to `parent`: the terminal's hidden
 * input sits in the element's shadow root, so focusing it makes the element the page's focus.
 */
export function terminalElement(parent: Element): { element: HTMLElement; input: HTMLTextAreaElement } {
  const element = document.createElement("div");
  element.className = TERMINAL_ELEMENT_CLASS;
  const input = document.createElement("textarea");
  input.className = "xterm-helper-textarea";
  element.attachShadow({ mode: "open" }).appendChild(input);
  parent.appendChild(element);
  return { element, input };
}
