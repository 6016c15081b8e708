// Follows what the user types into a terminal, keystroke by keystroke, to learn the command line
// they entered; escape sequences (arrows, function keys, bracketed paste) are skipped. It is only
// a stand-in for the shells that do not report the line they run: completion, cursor movement and
// history recall happen inside the shell, where no keystroke shows them. So it starts afresh at
// every prompt, and keys sent to a full-screen program are no part of any command line.

type EscapeState = "none" | "esc" | "csi" | "osc" | "osc_esc";

export class TypedLineFollower {
  private line = "";
  private state: EscapeState = "none";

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
  }

  private step(ch: string): void {
    const code = ch.codePointAt(0)!;
    switch (this.state) {
      case "esc":
        this.state = ch === "[" ? "csi" : "]PX^_".includes(ch) ? "osc" : "none";
        return;
      case "csi":
        if (code >= 64 && code <= 126) this.state = "none";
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
      const line = this.line;
      this.line = "";
      this.entered(line);
    } else if (code === 127 || code === 8) this.line = this.line.slice(0, -1);
    else if (code === 3 || code === 21 || code === 11) this.line = "";
    else if (code === 23) this.line = this.line.replace(/\s*\S*\s*$/, "");
    else if (code >= 32) this.line += ch;
  }
}
