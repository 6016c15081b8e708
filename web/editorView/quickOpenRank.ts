// The ranking of quick open: files whose name holds the typed letters close together come first.
import { baseName, relativeTo } from "../files/paths";

export const QUICK_OPEN_LIMIT = 50;

/**
 * Each letter of `query` is looked for in `text` after the previous one's match; a match earns
 * 1 plus the length of the run of matches that ends there, and every letter skipped over ends
 * the run. A letter that is not found makes the score 0.
 */
export function fuzzyScore(text: string, query: string): number {
  let from = 0;
  let run = 0;
  let score = 0;
  for (const letter of query) {
    const at = text.indexOf(letter, from);
    if (at < 0) return 0;
    if (at > from) run = 0;
    run += 1;
    score += 1 + run;
    from = at + letter.length;
  }
  return score;
}

/** At most 50 of `files` for `query`, the best first; equal scores keep the walk's order. */
export function rankQuickOpen(files: readonly string[], query: string, folder: string | null): string[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === "") return files.slice(0, QUICK_OPEN_LIMIT);
  const scored: { path: string; score: number }[] = [];
  for (const path of files) {
    const relative = relativeTo(path, folder ?? "").toLowerCase();
    const score = 2 * fuzzyScore(baseName(relative), wanted) + fuzzyScore(relative, wanted);
    if (score > 0) scored.push({ path, score });
  }
  // Array.prototype.sort is stable, so ties stay in walk order.
  scored.sort((a, b) => b.score - a.score);
  return scored.slice(0, QUICK_OPEN_LIMIT).map((entry) => entry.path);
}
