// Follows what the user types into a terminal, keystroke by keystroke, to learn the command line
// they entered; escape sequences (arrows, function keys, bracketed paste) are skipped.

type EscapeState = "none" | "esc" | "csi" | "osc" | "osc_esc";

export class TypedLineFollower {
  private line = "";
  private state: EscapeState = "none";

  constructor(private readonly entered: (line: string) => void) {}

  feed(text: string): void {
    for (const ch of text) this.step(ch);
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
