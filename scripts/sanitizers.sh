#!/usr/bin/env bash
# Builds the native code with the sanitizers and runs it, reusing the front end of build/:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: every native test, then the host
#                in a window (a private Xvfb when no display is set): a short run under load and
#                the end-to-end tests of start-up, terminals and recovery.
#   build-tsan/  ThreadSanitizer: every native test.
# Run scripts/build.sh first. Each stage prints how long it took.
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
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$repo/tests/sanitizers/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=suppressions=$repo/tests/sanitizers/tsan.supp:second_deadlock_stack=1

stage_started=0
stage() {
  echo "== $1"
  stage_started=$SECONDS
}
stage_done() {
  echo "   ($1: $((SECONDS - stage_started)) s)"
}

configure() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE="$2" -DKORVEL_WEB_DIST="$web_dist" >/dev/null
}

stage "native build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
configure build-asan address,undefined
cmake --build build-asan -j"$(nproc)"
stage_done "asan build"

stage "native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
stage_done "asan tests"

stage "the host built with AddressSanitizer and UndefinedBehaviorSanitizer, under load"
KORVEL_BIN=$repo/build-asan/korvel bash scripts/with-display.sh node tests/e2e/sanitized_host.mjs 20
# Start-up, hand-over to the running copy, terminals, and the page's process ending: a report
# ends the host, which fails the test.
KORVEL_BIN=$repo/build-asan/korvel bash scripts/with-display.sh \
  bash -c 'cd tests/e2e && npm test --silent -- launch.test.mjs terminal.test.mjs recovery.test.mjs'
stage_done "asan host"

# ThreadSanitizer needs the program's memory where its shadow expects it; on kernels that
# randomise more address bits than it knows, it runs only with randomisation turned off.
tsan_run=()
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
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

stage "native build with ThreadSanitizer (build-tsan)"
configure build-tsan thread
# Building runs each test program once to list its tests.
"${tsan_run[@]}" cmake --build build-tsan -j"$(nproc)"
stage_done "tsan build"

stage "native tests with ThreadSanitizer"
(cd build-tsan && "${tsan_run[@]}" ctest --output-on-failure -j"$(nproc)")
stage_done "tsan tests"
