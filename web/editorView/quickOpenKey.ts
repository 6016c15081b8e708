// Ctrl+P (Command+P) opens quick open, except where the key belongs to something the user types
// into: a field, an editable element, the code editor, or a terminal (its own input keeps Ctrl+P
// for the shell's history).
import { isInTerminal, startsInEditable } from "../records/editable";

export interface QuickOpenPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function opensQuickOpen(press: QuickOpenPress, target: EventTarget | null): boolean {
  if (!(press.ctrlKey || press.metaKey) || press.altKey || press.shiftKey) return false;
  if (press.key.toLowerCase() !== "p") return false;
  return !startsInEditable(target) && !isInTerminal(target);
}
