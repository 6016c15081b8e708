#!/usr/bin/env bash
# Runs every benchmark once with tiny sizes, so that none of them rots unnoticed: fails when one
# exits non-zero or prints no figure. Nothing here judges a timing.
#
# usage: bash bench/smoke.sh   (after scripts/build.sh; starts its own display when none is set)
#
# Left out, each too long for a short run by its nature: soak.mjs (minutes of load),
# typing_under_load.mjs (four loads of panes one after another: most of a minute even with two
# commands each), four_listings.mjs (a long listing in four panes, read by eye),
# terminal_anchor.mjs (many parts, each timed on the screen) and reply_stress (quiet spells of
# seconds, and no ratio of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec bash scripts/with-display.sh bash "$0" "$@"; fi

build=$PWD/build
failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# A figure is a ratio against the baseline ("1.25x", "ratio 0.98") or a share of it ("42%").
figure='([0-9]+\.[0-9]+x|ratio [0-9]+\.[0-9]+|[0-9]+% of)'

run() {
  local name=$1
  shift
  echo "== bench smoke: $name"
  local status=0
  # Generous: a loaded machine may be many times slower than a quiet one.
  timeout --kill-after=10 600 "$@" >"$log" 2>&1 || status=$?
  cat "$log"
  if [ "$status" -ne 0 ]; then
    failed+=("$name (exit $status)")
  elif ! grep -Eq "$figure" "$log" || grep -Eq 'NaN|Infinity|-1\.0 ms' "$log"; then
    failed+=("$name (no figure)")
  fi
}

run pty_bench "$build/bench/pty_bench" 1 50
run block_tracker env BENCH_CHARS=300000 bash -c 'cd web && npx vite-node ../bench/block_tracker.ts'
run git_diff env BENCH_FILES=5 bash -c 'cd web && npx vite-node ../bench/git_diff.ts'
run first_paint "$build/bench/first_paint" 1 "$build/korvel" "$build/bench/bare_webview" "file://$build/web/dist/index.html"
run bridge env BENCH_SECONDS=1 node bench/bridge.mjs
run run_git env BENCH_SECONDS=1 node bench/run_git.mjs
run second_launch env BENCH_RUNS=3 node bench/second_launch.mjs
run pty_page env BENCH_MB=0.3 node bench/pty_page.mjs
run terminal_pane env BENCH_MB=0.3 BENCH_KEYS=5 node bench/terminal_pane.mjs
run pane_stagger env BENCH_RUNS=1 node bench/pane_stagger.mjs

if [ "${#failed[@]}" -gt 0 ]; then
  printf 'bench smoke failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "bench smoke: every benchmark ran and printed a figure"
