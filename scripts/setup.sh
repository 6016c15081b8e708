#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine: Debian packages that are
# missing, and the npm packages pinned by the lock files.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  # the compiler launcher of every native build (scripts/ccache.sh)
  ccache
  # scripts/check-format.sh (Debian 12's clang-format is version 14, which .clang-format is tuned for)
  clang-format
  # the sanitizer runtimes of scripts/sanitizers.sh (g++ normally brings them)
  libasan8 libubsan1 libtsan2
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev nlohmann-json3-dev libx11-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth webkit2gtk-driver xdotool x11-utils x11-apps imagemagick procps libglib2.0-bin
  # private session buses for the tests of the opener and of notifications (GTestDBus, the
  # e2e harness; it brings dbus-run-session), and the icon drawn at build time
  dbus-daemon librsvg2-bin
  # the sign-in token's store (libsecret over the Secret Service), and the keyring the tests
  # run it against with secret-tool to look inside
  libsecret-1-dev libsecret-tools gnome-keyring
  bash zsh
  # audio capture (libpulse), and the private sound server and tone player of its tests
  libpulse-dev pulseaudio pulseaudio-utils sox
  # synthetic key presses of the text injection, and the test certificates of the model download;
  # the benchmarks' screen watch grabs the screen through shared memory (libxext)
  libxtst-dev libxext-dev openssl
  # a real terminal, another program's GTK entry and a clipboard reader for the tests that
  # dictated text arrives as text in them and the clipboard comes back
  xterm python3-gi gir1.2-gtk-3.0 xclip
  # a headless Wayland compositor, for the test that the window opens on X11 in a Wayland session
  weston
  # speech played into the private sound server by the end-to-end test of dictation
  espeak-ng
  # update packages: their signatures (libsodium, cross-checked with the minisign tool) and
  # their unpacking (libarchive)
  libsodium-dev libarchive-dev minisign
  # the local web server that the end-to-end test of the browser preview runs in a pane
  python3
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for dir in web tests/e2e; do
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "[setup] npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
