// The newest part of a text that grows at its end, such as a running block's output. It is kept
// as the pieces it arrived in and joined and cut to its limit only when read: copying the whole
// kept text on every chunk of output made the copying, not the terminal, the bound on a flood.

/**
 * A piece shorter than this takes the next text into itself, so a stream of tiny pieces (keys
 * echoed one by one) leaves few pieces to walk and join.
 */
const MIN_PIECE_CHARS = 1_024;

export class OutputTail {
  private pieces: string[] = [];
  /** Characters in `pieces`, which may hold up to one piece more than the limit needs. */
  private length = 0;
  /** Characters given since the last reset, dropped ones included. */
  private given = 0;

  constructor(private readonly limit: number) {}

  append(text: string): void {
    if (!text) return;
    const last = this.pieces.length - 1;
    if (last >= 0 && this.pieces[last]!.length < MIN_PIECE_CHARS) this.pieces[last] += text;
    else this.pieces.push(text);
    this.length += text.length;
    this.given += text.length;
    // Pieces that lie wholly before the newest `limit` characters can never be read again.
    while (this.pieces.length > 1 && this.length - this.pieces[0]!.length >= this.limit) {
      this.length -= this.pieces.shift()!.length;
    }
  }

  /** The kept text: at most `limit` characters, the newest. */
  text(): string {
    if (this.pieces.length === 0) return "";
    if (this.pieces.length > 1 || this.length > this.limit) {
      const joined = this.pieces.join("");
      const kept = joined.length > this.limit ? joined.slice(-this.limit) : joined;
      this.pieces = [kept];
      this.length = kept.length;
    }
    return this.pieces[0]!;
  }

  /** The last `count` characters of the kept text, read without joining the rest. */
  tail(count: number): string {
    let wanted = Math.min(count, this.limit);
    const parts: string[] = [];
    for (let at = this.pieces.length - 1; at >= 0 && wanted > 0; at--) {
      const piece = this.pieces[at]!;
      // Only the end of the oldest piece needed is copied, never a whole long piece.
      parts.push(piece.length > wanted ? piece.slice(-wanted) : piece);
      wanted -= piece.length;
    }
    return parts.length === 1 ? parts[0]! : parts.reverse().join("");
  }

  /** The characters `text()` answers. */
  get size(): number {
    return Math.min(this.length, this.limit);
  }

  /**
   * Keeps only the last `count` characters; answers whether any were dropped. They are copied
   * out of the longer text, which a slice of it would keep alive in the engine.
   */
  keepLast(count: number): boolean {
    if (this.size <= count) return false;
    const text = this.text();
    this.pieces = [detached(text.slice(-count))];
    this.length = this.pieces[0]!.length;
    this.given = Math.max(this.given, this.limit + 1);
    return true;
  }

  /** More was given than the limit keeps: the beginning is gone. */
  cut(): boolean {
    return this.given > this.limit;
  }

  /** Replaces the whole text. */
  reset(text: string): void {
    this.pieces = [];
    this.length = 0;
    this.given = 0;
    this.append(text);
  }
}

/**
 * The text in storage of its own. JavaScript engines answer a slice with a view of the text it
 * was cut from, which then stays in memory as long as the slice does; a joined text is new.
 */
function detached(text: string): string {
  return (text + "\0").slice(0, -1);
}
