// Follows what the user types into a terminal, keystroke by keystroke, to learn the command line
// they entered; escape sequences (arrows, function keys, bracketed paste) are skipped. It is only
// a stand-in for the shells that do not report the line they run: completion, cursor movement and
// history recall happen inside the shell, where no keystroke shows them. So it starts afresh at
// every prompt, and keys sent to a full-screen program are no part of any command line. A line
// taken from the history (Up, Down, Ctrl+P, Ctrl+N, Ctrl+R) is the shell's, not the keys': it is
// entered as unknown (empty) rather than as the few keys typed around it.

type EscapeState = "none" | "esc" | "csi" | "ss3" | "osc" | "osc_esc";

/** Up and Down, as CSI or SS3 finals. */
const HISTORY_ARROWS = "AB";
/** Ctrl+N, Ctrl+P, Ctrl+R. */
const HISTORY_KEYS = new Set([14, 16, 18]);

export class TypedLineFollower {
  private line = "";
  private state: EscapeState = "none";
  /** The shell's line came from its history since the last Enter. */
  private recalled = false;

  /** `blind`: the keys go to a full-screen program, not to the shell's line. */
  constructor(
    private readonly entered: (line: string) => void,
    private readonly blind: () => boolean = () => false,
  ) {}

  feed(text: string): void {
    if (this.blind()) {
      this.restart();
      return;
    }
    for (const ch of text) this.step(ch);
  }

  /** The shell prompts for a new line: what was typed before belongs to no line of it. */
  restart(): void {
    this.line = "";
    this.state = "none";
    this.recalled = false;
  }

  private step(ch: string): void {
    const code = ch.codePointAt(0)!;
    switch (this.state) {
      case "esc":
        this.state = ch === "[" ? "csi" : ch === "O" ? "ss3" : "]PX^_".includes(ch) ? "osc" : "none";
        return;
      case "csi":
        if (code >= 64 && code <= 126) {
          this.state = "none";
          if (HISTORY_ARROWS.includes(ch)) this.recalled = true;
        }
        return;
      case "ss3":
        this.state = "none";
        if (HISTORY_ARROWS.includes(ch)) this.recalled = true;
        return;
      case "osc":
        if (code === 7) this.state = "none";
        else if (code === 27) this.state = "osc_esc";
        return;
      case "osc_esc":
        this.state = ch === "\\" ? "none" : "osc";
        return;
      case "none":
        break;
    }
    if (code === 27) this.state = "esc";
    else if (code === 13 || code === 10) {
      const line = this.recalled ? "" : this.line;
      this.line = "";
      this.recalled = false;
      this.entered(line);
    } else if (code === 127 || code === 8) this.line = this.line.slice(0, -1);
    else if (code === 3 || code === 21) {
      this.line = "";
      this.recalled = false;
    } else if (code === 11) this.line = "";
    else if (HISTORY_KEYS.has(code)) this.recalled = true;
    else if (code === 23) this.line = this.line.replace(/\s*\S*\s*$/, "");
    else if (code >= 32) this.line += ch;
  }
}
