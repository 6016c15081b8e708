#!/usr/bin/env bash
# Runs every benchmark once with tiny sizes, so that none of them rots unnoticed: fails when one
# exits non-zero, prints no figure against its baseline, or prints NaN, Infinity or "-1.0 ms".
# Nothing here judges a timing.
#
# usage: bash bench/smoke.sh   (after scripts/build.sh)
#
# The benchmarks run side by side, at most BENCH_SMOKE_JOBS at a time (default three quarters of the
# processors: each window's web engine has processes of its own), the longest first. Set-up
# deadlines, and the bound on each run, stretch with the load per processor (tests/e2e/harness.mjs,
# setUpMs), so a crowded machine makes the run slow, not failed. Each one that opens windows gets a
# display of its own: the ones that press keys through the X server or read the screen would
# otherwise see each other's windows. terminal_anchor runs in five jobs: its output and idle keys
# (which share their windows, as in a full run), its keys beside a flooding terminal, its idle
# part, its memory part and its git part. Every benchmark prints the machine's load average at its
# start, which tells how crowded the run was.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# A figure is a ratio against the baseline ("1.25x", "ratio 0.98") or a share of it ("42%").
figure='([0-9]+\.[0-9]+x|ratio [0-9]+\.[0-9]+|[0-9]+% of)'

# The windows' background art stands still in every profile the runs make (tests/e2e/harness.mjs):
# its animation, drawn in software, would take most of a processor per window.
export KORVEL_PROFILE_NO_ANIMATIONS=1

smoke_began=$SECONDS
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
jobs=${BENCH_SMOKE_JOBS:-$(($(nproc) * 3 / 4))}
[ "$jobs" -ge 1 ] || jobs=1
names=()
commands=()
statuses=()
began=()
took=()
declare -A slot_of
running=0

# Waits for one running benchmark to end and notes its exit status.
reap() {
  local pid status=0
  wait -n -p pid || status=$?
  statuses[${slot_of[$pid]}]=$status
  took[${slot_of[$pid]}]=$((SECONDS - began[${slot_of[$pid]}]))
  running=$((running - 1))
}

# The bound on one run in seconds: 600 on a quiet machine, times the load per processor when that
# is above 1 and times KORVEL_SETUP_FACTOR when that is set. It only stops a run that hangs.
run_limit() {
  awk -v n="$(nproc)" -v f="${KORVEL_SETUP_FACTOR:-1}" \
    '{ s = $1 / n; if (s < 1) s = 1; if (f + 0 <= 0) f = 1; printf "%d", 600 * s * f }' /proc/loadavg
}

# start NAME display|none COMMAND...: starts one benchmark in the background once a place is free.
start() {
  local name=$1 display=$2
  shift 2
  while [ "$running" -ge "$jobs" ]; do reap; done
  local wrap=()
  [ "$display" = display ] && wrap=(env -u DISPLAY bash scripts/with-display.sh)
  timeout --kill-after=10 "$(run_limit)" "${wrap[@]}" "$@" >"$logs/$name.log" 2>&1 &
  slot_of[$!]=${#names[@]}
  commands+=("$(printf '%q ' "${wrap[@]}" "$@")")
  began+=("$SECONDS")
  names+=("$name")
  running=$((running + 1))
}

# The longest first.
anchor=(env BENCH_MB=0.3 BENCH_KEYS=3 BENCH_IDLE_SECONDS=1 BENCH_SETTLE_SECONDS=1 BENCH_LISTING_LINES=2000 BENCH_GIT_SECONDS=1)
start terminal_anchor.output,keys-idle display "${anchor[@]}" BENCH_PARTS=output,keys-idle node bench/terminal_anchor.mjs
start soak display env BENCH_SOAK_SECONDS=7 BENCH_SOAK_IDLE_SECONDS=2 BENCH_SOAK_CHURN_SECONDS=2 BENCH_SOAK_FLOODING_PANES=1 \
  node bench/soak.mjs
start typing_under_load display env BENCH_TYPING_COMMANDS=1 BENCH_TYPING_SETTLE_SECONDS=1 BENCH_TYPING_LOADS=2 node bench/typing_under_load.mjs
start terminal_anchor.keys-busy display "${anchor[@]}" BENCH_PARTS=keys-busy node bench/terminal_anchor.mjs
start terminal_anchor.memory display "${anchor[@]}" BENCH_PARTS=memory node bench/terminal_anchor.mjs
start terminal_anchor.idle display "${anchor[@]}" BENCH_PARTS=idle node bench/terminal_anchor.mjs
start four_listings display env LISTING='ls -lR /usr/lib 2>/dev/null | head -2000' WATCH_S=60 BENCH_SETTLE_SECONDS=1 \
  node bench/four_listings.mjs
start terminal_anchor.git display "${anchor[@]}" BENCH_PARTS=git node bench/terminal_anchor.mjs
start idle_terminal display env BENCH_IDLE_SECONDS=1 BENCH_SETTLE_SECONDS=1 node bench/idle_terminal.mjs
start memory_graph display env BENCH_NOTES=6 BENCH_IDLE_SECONDS=1 BENCH_SETTLE_SECONDS=1 node bench/memory_graph.mjs
start pane_stagger display env BENCH_RUNS=1 node bench/pane_stagger.mjs
start terminal_pane display env BENCH_MB=0.3 BENCH_KEYS=5 node bench/terminal_pane.mjs
start pty_page display env BENCH_MB=0.3 BENCH_SECONDS=0.5 node bench/pty_page.mjs
start second_launch display env BENCH_RUNS=3 node bench/second_launch.mjs
start voice_answer display env BENCH_SECONDS=1 node bench/voice_answer.mjs 5
start first_paint display "$build/bench/first_paint" 1 "$build/korvel" "$build/bench/bare_webview" "file://$build/web/dist/index.html"
start reply_stress display "$build/bench/reply_stress" both 3
start bridge display env BENCH_SECONDS=1 node bench/bridge.mjs
start run_git display env BENCH_SECONDS=1 node bench/run_git.mjs
start block_tracker none env BENCH_CHARS=300000 bash -c 'cd web && npx vite-node ../bench/block_tracker.ts'
start git_diff none env BENCH_FILES=5 bash -c 'cd web && npx vite-node ../bench/git_diff.ts'
start quick_open none env BENCH_PATHS=200 BENCH_ROUNDS=2 bash -c 'cd web && npx vite-node ../bench/quick_open.ts'
start checkpoint none env BENCH_FILES=50 BENCH_ROUNDS=1 bash -c 'cd web && npx vite-node ../bench/checkpoint.ts'
start voice_resample none "$build/bench/voice_resample" 5
start pty_bench none "$build/bench/pty_bench" 1 50
while [ "$running" -gt 0 ]; do reap; done

failed=()
own=0
for i in "${!names[@]}"; do
  own=$((own + took[i]))
  name=${names[$i]}
  status=${statuses[$i]}
  # How long it took is for reading only: a loaded machine stretches every run.
  echo "== bench smoke: $name (${took[$i]} s)"
  cat "$logs/$name.log"
  if [ "$status" -ne 0 ]; then
    # A run that failed beside the others runs once more on its own: the set-up waits of the
    # window benchmarks stretch with the load, but some screen probes wait a fixed time, and the
    # runs before this one (the end-to-end files side by side) leave the machine crowded. A fault
    # of the benchmark or of what it measures fails both runs.
    again=0
    timeout --kill-after=10 "$(run_limit)" bash -c "${commands[$i]}" >"$logs/$name.again.log" 2>&1 || again=$?
    echo "== bench smoke: $name failed (exit $status) beside the others; run again on its own, it ended with exit $again:"
    cat "$logs/$name.again.log"
    if [ "$again" -ne 0 ]; then
      failed+=("$name (exit $status, then $again on its own)")
    elif ! grep -Eq "$figure" "$logs/$name.again.log" || grep -Eq 'NaN|Infinity|-1\.0 ms' "$logs/$name.again.log"; then
      failed+=("$name (no figure on its own)")
    fi
  elif ! grep -Eq "$figure" "$logs/$name.log" || grep -Eq 'NaN|Infinity|-1\.0 ms' "$logs/$name.log"; then
    failed+=("$name (no figure)")
  fi
done

# For reading only, like each run's seconds: how long the whole took, how much of it the runs
# took each on their own, and how crowded the machine was.
echo "bench smoke: ${#names[@]} runs, $jobs at a time, in $((SECONDS - smoke_began)) s (their own seconds add up to $own s);" \
  "load average at the start $load_at_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${#failed[@]}" -gt 0 ]; then
  printf 'bench smoke failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "bench smoke: all ${#names[@]} benchmark runs ended well and printed a figure"
