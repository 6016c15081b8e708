#!/usr/bin/env bash
# Sets up, then configures and builds everything into build/, with ccache as the compiler
# launcher (scripts/ccache.sh); prints how many compilations came from its cache.
# KORVEL_CCACHE_LOG names the file that notes each compilation's result (scripts/test.sh sums them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/ccache.sh
ccache_log=${KORVEL_CCACHE_LOG:-$(mktemp)}
[ -n "${KORVEL_CCACHE_LOG:-}" ] || trap 'rm -f "$ccache_log"' EXIT
ccache_log_begin "$ccache_log"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ccache_launcher[@]}" "$@"
cmake --build build -j"$(nproc)"
ccache_report build "$ccache_log"
