import { TERMINAL_SELECTOR, startsInEditable } from "../records/editable";

// A clicked button keeps the focus without the user meaning to type there, and another terminal
// gives the keyboard up to the pane that starts beside it.
const GIVES_KEYBOARD_UP = `button, a[href], [role=button], ${TERMINAL_SELECTOR}`;

/** The user has put the keyboard somewhere outside `element`: a field, the file tree, a dialog. */
export function keyboardTakenOutside(element: Element): boolean {
  const document = element.ownerDocument;
  const active = document.activeElement;
  if (active === null || active === document.body || element.contains(active)) return false;
  return startsInEditable(active) || active.closest(GIVES_KEYBOARD_UP) === null;
}
