// The newest local web address a block printed, read as output arrives.
//
// Scanning the whole block on every chunk costs up to 200,000 characters per chunk; instead the
// scanner looks only at new text plus the little that could still become (or extend) an address.

const LOCAL_ADDRESS = /https?:\/\/(?:localhost|127\.0\.0\.1|0\.0\.0\.0)(?::\d{1,5})?(?:\/[^\s"'<>)\]]*)?/gi;
/** Longer than any proper prefix of the shortest address ("https://127.0.0.1" less one). */
const PREFIX_OVERLAP = 32;
/** An address still growing at the end of the text is kept whole up to this length. */
const GROWING_ADDRESS_LIMIT = 4_096;

function previewForm(address: string): string {
  return address.replace("//0.0.0.0", "//localhost");
}

/** The last local web address in a text, with 0.0.0.0 shown as localhost. */
export function findPreviewUrl(text: string): string | undefined {
  if (!/http/i.test(text)) return undefined;
  let last: string | undefined;
  for (const match of text.matchAll(LOCAL_ADDRESS)) last = match[0];
  return last === undefined ? undefined : previewForm(last);
}

export class PreviewUrlScanner {
  private pending = "";
  private found: string | undefined;

  constructor(initial?: string) {
    this.found = initial;
  }

  get url(): string | undefined {
    return this.found;
  }

  /** Feeds newly appended output; answers the newest address seen so far. */
  feed(text: string): string | undefined {
    if (!text) return this.found;
    const window = this.pending + text;
    let last: RegExpMatchArray | undefined;
    if (/http/i.test(window)) for (const match of window.matchAll(LOCAL_ADDRESS)) last = match;
    if (last) this.found = previewForm(last[0]);
    const lastEnd = last ? (last.index ?? 0) + last[0].length : 0;
    const rest = window.slice(lastEnd);
    if (last && (rest === "" || rest === ":") && window.length - (last.index ?? 0) <= GROWING_ADDRESS_LIMIT) {
      // A port or path may still follow in the next chunk; rescan this address with it.
      this.pending = window.slice(last.index ?? 0);
    } else {
      this.pending = window.slice(Math.max(lastEnd, window.length - PREFIX_OVERLAP));
    }
    return this.found;
  }
}
