#!/usr/bin/env bash
# Runs a command against a Secret Service of its own: a private session bus (dbus-run-session)
# with gnome-keyring's secrets component on it, its keyring unlocked with a test password (so
# the keyring file is encrypted) in a temporary data folder that is removed afterwards.
#   tests/keyring/with-keyring.sh COMMAND [ARGS...]
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
root="$(mktemp -d /tmp/korvel-keyring-XXXXXX)"
keyring_pid=""
cleanup() {
  [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/data" "$root/run" && chmod 700 "$root/run"
export XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run"
# --foreground keeps the daemon this script's child, so it ends with the script.
printf '%s' "korvel-test-keyring" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$root/keyring.out" 2>"$root/keyring.err" &
keyring_pid=$!
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  sleep 0.1
done
"$@"
