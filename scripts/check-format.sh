#!/usr/bin/env bash
# Checks that every C++ file is laid out as .clang-format says; names each file that is not
# and fails. With --fix, formats those files in place instead.
#   CLANG_FORMAT=clang-format-14 scripts/check-format.sh [--fix]
# Layout differs between clang-format's major versions; the configuration is tuned for 14,
# the version Debian 12 ships (scripts/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
fix=false
case "${1:-}" in
  --fix) fix=true ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

version=$("$clang_format" --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "[format] warning: $clang_format is version ${version:-unknown}; the layout is tuned for 14" >&2
fi

# Tracked files and new ones not yet added; nothing under web/ is C++.
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
  '*.cpp' '*.hpp' '*.h' '*.cc' ':(exclude)web/**')
if $fix; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -P"$(nproc)" -n 16 "$clang_format" -i
  exit 0
fi

mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -r -P"$(nproc)" -I{} \
  sh -c '[ ! -f "$1" ] || "$0" --dry-run -Werror "$1" 2>/dev/null || echo "$1"' "$clang_format" {} | sort)
if ((${#unformatted[@]})); then
  echo "[format] ${#unformatted[@]} of ${#files[@]} C++ files are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "[format] run scripts/check-format.sh --fix, or see: $clang_format --dry-run FILE" >&2
  exit 1
fi
echo "[format] ${#files[@]} C++ files formatted as .clang-format says"
