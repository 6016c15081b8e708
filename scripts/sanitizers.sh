#!/usr/bin/env bash
# Builds the native code with the sanitizers and runs it, reusing the front end of build/:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: every native test, then the host
#                in a window (a private Xvfb when no display is set): a short run under load and
#                the end-to-end tests of start-up, terminals and recovery.
#   build-tsan/  ThreadSanitizer: every native test.
# Each tree builds only what its stage runs (no benchmarks; the ThreadSanitizer tree only the
# test programs), through ccache (scripts/ccache.sh). Run scripts/build.sh first. Each stage's
# wall and processor time goes into the table of scripts/stages.sh (printed at the end when this
# runs on its own); KORVEL_CCACHE_LOGS names a folder for the notes of the trees' compilations.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
web_dist=$repo/build/web/dist
if [ ! -f "$web_dist/index.html" ]; then
  echo "build/web/dist has no front end: run scripts/build.sh first" >&2
  exit 1
fi

# Leaks are checked in every test. The host itself ends with _Exit (its workers may be parked in
# reads that never return), so no leak check runs at its end.
# The leak check does not follow the threads' dynamic TLS (intercept_tls_get_addr=0): with many
# threads starting TLS connections at once (gnutls's modules hold dynamic TLS), the checker read
# a thread's TLS table while glibc was growing it and crashed after every test had passed.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$repo/tests/sanitizers/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=suppressions=$repo/tests/sanitizers/tsan.supp:second_deadlock_stack=1

source scripts/stages.sh
source scripts/ccache.sh
ccache_logs=${KORVEL_CCACHE_LOGS:-$(mktemp -d)}
[ -n "${KORVEL_CCACHE_LOGS:-}" ] || ccache_own_logs=$ccache_logs
mkdir -p "$ccache_logs"
cleanup() {
  rm -rf "${probe_dir:-}" "${ccache_own_logs:-}"
  [ -z "${stages_own_file:-}" ] || rm -f "$KORVEL_STAGE_TIMES"
}
trap cleanup EXIT
# Run on its own, this prints its stages' table at the end, whichever way it ends.
if [ -n "${stages_own_file:-}" ]; then
  trap 'status=$?; stage_table; ccache_report sanitizer-trees "$ccache_logs"/*.log; cleanup; exit $status' EXIT
fi

configure() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE="$2" -DKORVEL_WEB_DIST="$web_dist" \
    -DKORVEL_BUILD_BENCH=OFF "${ccache_launcher[@]}" >/dev/null
}

configure build-asan address,undefined
# Every native test, the host and the helper programs that its end-to-end tests start.
ccache_log_begin "$ccache_logs/build-asan.log"
stage "asan build" cmake --build build-asan -j"$(nproc)"
ccache_report build-asan "$ccache_logs/build-asan.log"

stage "asan native tests" bash -c 'cd build-asan && ctest --output-on-failure -j"$(nproc)"'

stage "asan host under load" env KORVEL_BIN="$repo/build-asan/korvel" \
  bash scripts/with-display.sh node tests/e2e/sanitized_host.mjs 20
# Start-up, hand-over to the running copy, terminals, and the page's process ending: a report
# ends the host, which fails the test.
# Side by side, each on a display of its own, as the end-to-end stage runs them.
stage "asan host end to end" env KORVEL_BIN="$repo/build-asan/korvel" \
  node tests/e2e/run.mjs launch.test.mjs terminal.test.mjs recovery.test.mjs

# ThreadSanitizer needs the program's memory where its shadow expects it; on kernels that
# randomise more address bits than it knows, it runs only with randomisation turned off.
tsan_run=()
probe_dir=$(mktemp -d)
printf 'int main() { return 0; }\n' >"$probe_dir/probe.cpp"
g++ -fsanitize=thread "$probe_dir/probe.cpp" -o "$probe_dir/probe"
if ! "$probe_dir/probe" 2>"$probe_dir/error"; then
  if setarch "$(uname -m)" -R "$probe_dir/probe" 2>/dev/null; then
    tsan_run=(setarch "$(uname -m)" -R)
  else
    echo "== ThreadSanitizer cannot run on this machine, skipped: $(head -n 1 "$probe_dir/error")"
    exit 0
  fi
fi

configure build-tsan thread
# Only the test programs and what they start. Building runs each test program once to list its
# tests.
ccache_log_begin "$ccache_logs/build-tsan.log"
stage "tsan build" "${tsan_run[@]}" cmake --build build-tsan -j"$(nproc)" --target korvel_tests
ccache_report build-tsan "$ccache_logs/build-tsan.log"

stage "tsan native tests" bash -c 'cd build-tsan && "$@" ctest --output-on-failure -j"$(nproc)"' tsan "${tsan_run[@]}"
