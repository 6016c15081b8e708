#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), the native tests and the host again
# under the sanitizers, front end (Vitest, then ESLint, the import-cycle check and the format
# check) and end to end (the real window under Xvfb, driven through WebKitWebDriver, several
# files side by side, each on a display of its own), then every benchmark once with tiny sizes;
# then checks the C++ layout. The native build treats warnings as errors.
#
# At its end, however it ends, it prints each stage's wall time and processor time (the table of
# scripts/stages.sh) and how many of the native builds' compilations came from ccache's cache.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/stages.sh
ccache_logs=$(mktemp -d)
update_keys="$(mktemp -d)"
export KORVEL_CCACHE_LOGS=$ccache_logs KORVEL_CCACHE_LOG=$ccache_logs/build.log
finish() {
  local status=$?
  echo "== time of each stage"
  stage_table
  source scripts/ccache.sh
  for log in "$ccache_logs"/*.log; do
    [ -e "$log" ] && ccache_report "$(basename "$log" .log)" "$log"
  done
  ccache_report "all native builds" "$ccache_logs"/*.log
  rm -rf "$ccache_logs" "$update_keys" "$KORVEL_STAGE_TIMES"
  exit "$status"
}
trap finish EXIT

stage "set-up and native build" bash scripts/build.sh -DKORVEL_WERROR=ON

stage "native tests" bash -c 'cd build && ctest --output-on-failure -j"$(nproc)"'

bash scripts/sanitizers.sh

# Tests that need a built tool or an installed shell fail here instead of skipping.
stage "front-end tests" bash -c 'cd web && npx tsc --noEmit -p . && KORVEL_TEST_EVERYTHING=1 npx vitest run'

stage "the fake cloud service" node --test tests/fake-cloud/

stage "front-end lint" bash scripts/lint-web.sh

# The key pair lives only in this temporary folder, gone when the run ends.
stage "a build with a test update key" bash -c 'bash scripts/build-update-test.sh "$1" >/dev/null' keys "$update_keys"
export KORVEL_UPDATE_TEST_KEYS="$update_keys"

stage "end-to-end tests" node tests/e2e/run.mjs

stage "benchmarks, once each with tiny sizes" bash bench/smoke.sh

stage "C++ layout (clang-format)" bash scripts/check-format.sh
