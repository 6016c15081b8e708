#!/usr/bin/env bash
# The front end's static checks: ESLint (types, hooks, the folders' floors), the circular-import
# check and the formatter's check. Runs all three and fails if any of them failed, so one run
# shows every kind of violation. Needs web/node_modules (scripts/setup.sh installs it).
set -uo pipefail
cd "$(dirname "$0")/../web"

failed=()
run() {
  local name=$1
  shift
  echo "-- $name"
  if ! "$@"; then failed+=("$name"); fi
}

run "eslint" npm run --silent lint
run "import cycles" npm run --silent cycles
run "formatting" npm run --silent format:check

if [ ${#failed[@]} -gt 0 ]; then
  echo "front-end lint failed: ${failed[*]}" >&2
  exit 1
fi
echo "front-end lint: no violations"
