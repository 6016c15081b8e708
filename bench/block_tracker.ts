// Characters per second through the command-block tracker, fed in 4,096-character chunks as a
// pane feeds it: plain shell output, agent output with status lines (each also with the block's
// output and telemetry read every 16 chunks, as the frame reads a snapshot), and the cost of
// finding the preview address incrementally against rescanning the whole block on every chunk.
//
// usage: (cd web && npx vite-node ../bench/block_tracker.ts)   BENCH_CHARS (default 32 Mi)
// Ratios against the baseline beside each: reading every 16 chunks over pushing alone, and the
// incremental address scan over the whole-block rescan.

import { BlockTracker } from "../web/terminal/blocks/blockTracker";
import {
  findPreviewUrl,
  PreviewUrlScanner,
} from "../web/terminal/blocks/previewUrl";
// @ts-expect-error: a plain script beside this one, without types
import { announce, ratio } from "./report.mjs";

const CHUNK = 4_096;
const TOTAL = Number(process.env.BENCH_CHARS ?? 32 * 1024 * 1024);

function stream(line: (i: number) => string): string[] {
  const chunks: string[] = [];
  let text = "";
  for (let i = 0; chunks.length * CHUNK < TOTAL; i++) {
    text += line(i);
    while (text.length >= CHUNK) {
      chunks.push(text.slice(0, CHUNK));
      text = text.slice(CHUNK);
    }
  }
  return chunks;
}

announce("block_tracker", `${TOTAL} characters per stream in ${CHUNK}-character chunks`);

// Characters per second.
function rate(label: string, chunks: string[], run: (chunk: string) => void, baseline?: number): number {
  const start = performance.now();
  for (const chunk of chunks) run(chunk);
  const seconds = (performance.now() - start) / 1_000;
  const chars = chunks.length * CHUNK;
  console.log(
    `${label.padEnd(44)} ${(chars / seconds / 1e6).toFixed(1).padStart(7)} M chars/s  (${(chars / 1e6).toFixed(1)} M chars)` +
      (baseline ? `, ${ratio(chars / seconds, baseline)} the rate beside it` : ""),
  );
  return chars / seconds;
}

const plain = stream(
  (i) => `\x1b[32m${i}\x1b[0m src/file-${i}.ts: compiled in 3ms\r\n`,
);
const agent = stream((i) =>
  i % 50 === 0
    ? `\u280b Thinking\u2026 (${i}s \u00b7 esc to interrupt)\r\n  Explore \u00b7 ${i} tool uses \u00b7 12.3k tokens\r\n`
    : `  reading line ${i} of the file\r\n`,
);

for (const [label, chunks] of [
  ["plain output, one block", plain],
  ["agent output, one block", agent],
] as const) {
  const tracker = new BlockTracker({ hasIntegration: true, echoAfterC: false });
  tracker.setTypedCommand("run");
  tracker.push("\x1b]133;C\x07");
  const pushing = rate(label, chunks, (chunk) => tracker.push(chunk));
  const read = new BlockTracker({ hasIntegration: true, echoAfterC: false });
  read.push("\x1b]133;C\x07");
  let pushed = 0;
  rate(`${label}, read every 16 chunks`, chunks, (chunk) => {
    read.push(chunk);
    if (++pushed % 16 === 0) {
      const block = read.snapshot().blocks[0];
      void block?.output.length;
      void block?.telemetry;
    }
  }, pushing);
}

let block = "";
const scanner = new PreviewUrlScanner();
const few = plain.slice(0, Math.min(plain.length, 2_000));
const rescan = rate("preview address, whole 200,000-char block", few, (chunk) => {
  block = (block + chunk).slice(-200_000);
  findPreviewUrl(block);
});
rate("preview address, incremental", plain, (chunk) => scanner.feed(chunk), rescan);
