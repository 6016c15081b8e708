#!/usr/bin/env bash
# Builds build-updates/korvel: the host with the public key of a key pair made for this run
# compiled in, for the end-to-end tests of updates. Only the `korvel` target is built, over the
# front end already built in build/. The key pair stays in the folder given as $1 (made when
# absent); the tests sign their packages there, each with a trusted comment naming the release
# ("version:<v> target:linux arch:<x86_64|aarch64>", fields apart by blanks or tabs): the updater
# installs a package only when its signature names the version offered, and that is newer.
# Compiles through ccache (scripts/ccache.sh) with build/'s warning setting, so that only what
# holds the key misses the cache build/ filled.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
if [ -n "${KORVEL_CCACHE_LOGS:-}" ]; then
  ccache_log_begin "$KORVEL_CCACHE_LOGS/build-updates.log"
fi
keys="${1:-$(mktemp -d)}"
mkdir -p "$keys"
[ -f "$keys/test.key" ] || minisign -G -W -q -p "$keys/test.pub" -s "$keys/test.key" >/dev/null
werror=$(sed -n 's/^KORVEL_WERROR:BOOL=//p' build/CMakeCache.txt 2>/dev/null)
cmake -S . -B build-updates -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_TESTS=OFF -DKORVEL_WERROR="${werror:-OFF}" \
  -DKORVEL_UPDATER_PUBKEY="$(base64 -w0 "$keys/test.pub")" -DKORVEL_WEB_DIST="$PWD/build/web/dist" \
  "${ccache_launcher[@]}" >/dev/null
cmake --build build-updates --target korvel -j"${KORVEL_BUILD_JOBS:-$(nproc)}"
echo "$keys"
