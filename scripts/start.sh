#!/usr/bin/env bash
# Sets up, builds and starts the application. Arguments go to the application
# (for example a folder to open).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/korvel "$@"
