#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), the native tests and the host again
# under the sanitizers, front end (Vitest, then ESLint, the import-cycle check and the format
# check) and end to end (the real window under Xvfb, driven through WebKitWebDriver), then every
# benchmark once with tiny sizes; then checks the C++ layout. The native build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DKORVEL_WERROR=ON

echo "== native tests"
(cd build && ctest --output-on-failure -j"$(nproc)")

bash scripts/sanitizers.sh

echo "== front-end tests"
# Tests that need a built tool or an installed shell fail here instead of skipping.
(cd web && npx tsc --noEmit -p . && KORVEL_TEST_EVERYTHING=1 npx vitest run)

echo "== the fake cloud service"
node --test tests/fake-cloud/

echo "== front-end lint"
bash scripts/lint-web.sh

echo "== a build with a test update key, for the updates end to end"
# The key pair lives only in this temporary folder, gone when the run ends.
update_keys="$(mktemp -d)"
trap 'rm -rf "$update_keys"' EXIT
bash scripts/build-update-test.sh "$update_keys" >/dev/null
export KORVEL_UPDATE_TEST_KEYS="$update_keys"

echo "== end-to-end tests"
bash scripts/with-display.sh bash -c 'cd tests/e2e && npm test --silent -- *.test.mjs'

echo "== benchmarks, once each with tiny sizes (no timing judged)"
bash bench/smoke.sh

echo "== C++ layout (clang-format)"
bash scripts/check-format.sh
