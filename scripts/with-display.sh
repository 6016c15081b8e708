#!/usr/bin/env bash
# Runs a command with a display: the current one, or a private Xvfb started for it.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$number_file"' EXIT
# Thirty seconds at most: a crowded machine (many of these side by side) starts it slowly.
for _ in $(seq 1 300); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$number_file" ] || { echo "Xvfb did not report its display within 30 s" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
"$@"
