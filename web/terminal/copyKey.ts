// Ctrl+Shift+C copies the terminal's selection, as terminals on Linux do; Ctrl+C stays the
// shell's interrupt. Pasting needs nothing of ours: the web view pastes on Ctrl+Shift+V,
// Shift+Insert and the middle button, and the terminal types what it pastes.

import { errorMessage } from "../bridge/errorMessage";

export interface CopyKeyEvent {
  type: string;
  key: string;
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  preventDefault(): void;
}

export interface TerminalSelection {
  hasSelection(): boolean;
  getSelection(): string;
}

export interface CopyTarget {
  writeText(text: string): Promise<void>;
  /** Tells the user the copy failed. */
  failed(message: string): void;
}

/**
 * Ctrl+Shift+C, by the letter the key types; by its place on the keyboard where the layout types
 * no Latin letter there (a Cyrillic or Greek layout).
 */
export function isCopyKey(event: CopyKeyEvent): boolean {
  if (!event.ctrlKey || !event.shiftKey || event.altKey || event.metaKey) return false;
  const key = event.key.toLowerCase();
  return /^[a-z]$/.test(key) ? key === "c" : event.code === "KeyC";
}

/**
 * The terminal's own key handler: false for the copy key, which the terminal would otherwise send
 * to the shell as ^C. Its key down copies the selection; with nothing selected it does nothing.
 */
export function handleCopyKey(event: CopyKeyEvent, selection: TerminalSelection, target: CopyTarget): boolean {
  if (!isCopyKey(event)) return true;
  event.preventDefault();
  if (event.type !== "keydown" || !selection.hasSelection()) return false;
  const text = selection.getSelection();
  try {
    target.writeText(text).catch((error: unknown) => target.failed(copyFailure(error)));
  } catch (error) {
    target.failed(copyFailure(error));
  }
  return false;
}

function copyFailure(error: unknown): string {
  return `The selection was not copied (${errorMessage(error)}); the clipboard is unchanged.`;
}
