// Typing a saved prompt onto a pane's command line for the developer to review and submit.
import { blankControlCharacters } from "../agents/typedText";
import { sendPaneInput } from "../terminal/paneRegistries";

/**
 * False when the pane has no terminal. The pane's writer turns line feeds into blanks but lets a
 * lone CR through as Enter, and ESC or ^U would edit the line: every control character of the
 * prompt becomes a blank first, so the prompt stands as one line and is never submitted.
 */
export function insertPrompt(paneId: string, content: string): boolean {
  return sendPaneInput(paneId, blankControlCharacters(content));
}
