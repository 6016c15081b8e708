// Quick open's ranking as the user types: rankQuickOpen over the working folder's file list
// (5,000 paths, the walk's limit) once for each keystroke of a ten-letter query, the way the
// dialog ranks again after every letter.
//
// usage: (cd web && npx vite-node ../bench/quick_open.ts)   BENCH_PATHS (default 5000), BENCH_ROUNDS (default 20)
// The baseline, in the same run over the same paths and keystrokes: a plain case-blind
// substring filter of the relative paths, the cheapest search a list could do. The ratio is the
// ranking's time per keystroke over the filter's.

import { relativeTo } from "../web/files/paths";
import { rankQuickOpen } from "../web/editorView/quickOpenRank";
// @ts-expect-error: a plain script beside this one, without types
import { announce, ratio } from "./report.mjs";

const PATHS = Number(process.env.BENCH_PATHS ?? 5000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 20);
const QUERY = "components";
const ROOT = "/home/dev/project";

// A tree of plausible names: a few folder levels, mixed extensions, some names close to the query.
const WORDS = ["src", "lib", "app", "core", "ui", "comp", "net", "util", "test", "view", "model", "store"];
const paths: string[] = [];
for (let i = 0; paths.length < PATHS; i++) {
  const depth = 1 + (i % 4);
  const folders = Array.from({ length: depth }, (_, d) => WORDS[(i * 7 + d * 3) % WORDS.length]);
  const name = `${WORDS[(i * 5) % WORDS.length]}${i % 9 === 0 ? "Components" : "Item"}${i}.${["ts", "tsx", "md", "json"][i % 4]}`;
  paths.push([ROOT, ...folders, name].join("/"));
}
const keystrokes = Array.from({ length: QUERY.length }, (_, i) => QUERY.slice(0, i + 1));

function substringFilter(files: readonly string[], query: string): string[] {
  const wanted = query.trim().toLowerCase();
  return files.filter((path) => relativeTo(path, ROOT).toLowerCase().includes(wanted)).slice(0, 50);
}

function timePerKeystroke(search: (files: readonly string[], query: string) => string[]): { ms: number; shown: number } {
  let shown = 0;
  for (const query of keystrokes) shown += search(paths, query).length; // warm-up
  const start = performance.now();
  for (let round = 0; round < ROUNDS; round++) for (const query of keystrokes) shown += search(paths, query).length;
  return { ms: (performance.now() - start) / (ROUNDS * keystrokes.length), shown };
}

announce("quick_open", `${paths.length} paths, ${keystrokes.length} keystrokes, ${ROUNDS} rounds`);
const baseline = timePerKeystroke(substringFilter);
console.log(`baseline, substring filter: ${baseline.ms.toFixed(3)} ms per keystroke`);
const ranked = timePerKeystroke((files, query) => rankQuickOpen(files, query, ROOT));
console.log(`rankQuickOpen: ${ranked.ms.toFixed(3)} ms per keystroke, ${ratio(ranked.ms, baseline.ms)} the baseline`);
