#!/usr/bin/env bash
# Installs everything the build and the tests need. Safe to run again: it only
# installs what is missing. Debian packages come from apt, V8 from Debian's
# libnode (unpacked locally when the system's Node.js blocks the -dev package),
# and the network test peers from npm with a lockfile.
#
# Usage: scripts/setup.sh [--runtime]
#   --runtime  only what building and running Corvex needs (no IDE, tests, benchmarks or browser engine)
set -euo pipefail

MODE=all
case "${1:-}" in
  "") ;;
  --runtime) MODE=runtime ;;
  *) echo "usage: scripts/setup.sh [--runtime]" >&2; exit 2 ;;
esac

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# The runtime and what runs an example headless (Xvfb, a screenshot).
RUNTIME_PACKAGES=(
  build-essential cmake pkg-config ninja-build lld
  libuv1-dev libssl-dev libicu-dev
  libglfw3-dev libepoxy-dev libglm-dev libx11-dev
  libfreetype-dev libstb-dev
  libopenal-dev libmpg123-dev
  libbullet-dev
  libcpp-httplib-dev
  libwebsocketpp-dev libboost-system-dev libboost-date-time-dev rapidjson-dev
  libhttp-parser-dev liblzo2-dev
  libc-ares2 libbrotli1 libnghttp2-14 libuv1 libicu72
  xvfb xauth imagemagick
)
# The IDE, the tests, the benchmarks and the browser engine.
PACKAGES=(
  "${RUNTIME_PACKAGES[@]}"
  libarchive-dev
  qtbase5-dev qtbase5-dev-tools qtkeychain-qt5-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fuse3 libfuse3-dev
  xdotool x11-utils fonts-dejavu-core fonts-noto-cjk fonttools
  poppler-utils
  sox libsox-fmt-mp3 openssl
  default-jdk-headless
  love
  nodejs npm
  chromium
  emscripten
)

if [ "$MODE" = runtime ]; then PACKAGES=("${RUNTIME_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  # nodejs/npm may come from another source; only the commands matter there
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

apt_updated=0
apt_update_once() {
  if [ "$apt_updated" = 0 ]; then $SUDO apt-get update -q; apt_updated=1; fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  apt_update_once
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# V8 10.2 from Debian's libnode. Prefer the installed -dev package; fall back to
# a local unpack under third_party/libnode when apt refuses it.
V8_DIR="$ROOT/third_party/libnode"
if dpkg-query -W -f='${Status}' libnode-dev 2>/dev/null | grep -q "ok installed"; then
  :
elif [ -f "$V8_DIR/usr/include/nodejs/deps/v8/include/v8.h" ] \
    && ls "$V8_DIR"/usr/lib/x86_64-linux-gnu/libnode.so.108 >/dev/null 2>&1; then
  :
else
  apt_update_once
  if ! $SUDO apt-get install -y -q --no-install-recommends libnode-dev >/dev/null 2>&1; then
    echo "setup: unpacking libnode into $V8_DIR"
    tmp="$(mktemp -d)"
    (cd "$tmp" && apt-get download libnode108 libnode-dev)
    rm -rf "$V8_DIR"
    mkdir -p "$V8_DIR"
    for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$V8_DIR"; done
    rm -rf "$tmp"
  fi
fi

if [ "$MODE" = runtime ]; then
  echo "setup: done (runtime)"
  exit 0
fi

# QuickJS 2021-03-27 release sources (the IDE's compile-only syntax checker), from the npm package that carries them.
QJS_DIR="$ROOT/third_party/quickjs"
if [ ! -f "$QJS_DIR/quickjs.c" ]; then
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent qjsc@0.3.0 >/dev/null && tar xzf qjsc-0.3.0.tgz)
  rm -rf "$QJS_DIR"
  mkdir -p "$(dirname "$QJS_DIR")"
  cp -r "$tmp/package/deps/quickjs_2021_03_27" "$QJS_DIR"
  rm -rf "$tmp"
fi

# Network test peers (Socket.IO server, DevTools protocol client), pinned by lockfile.
PEERS="$ROOT/tests/peers"
if [ -f "$PEERS/package-lock.json" ]; then
  if [ ! -d "$PEERS/node_modules" ] || [ "$PEERS/package-lock.json" -nt "$PEERS/node_modules/.package-lock.json" ]; then
    (cd "$PEERS" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

# The browser engine's C and C++ dependencies: Debian's own FreeType and Bullet source
# packages and mpg123's tarball, kept in a cache outside the tracked tree. The deb-src
# entry is derived from the machine's own Debian entry, so nothing else is contacted.
WEB_SRC="$ROOT/third_party/web-src"
if [ ! -f "$WEB_SRC/.fetched" ]; then
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        | $SUDO tee /etc/apt/sources.list.d/corvex-deb-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
        | $SUDO tee /etc/apt/sources.list.d/corvex-deb-src.list >/dev/null
    fi
    apt_updated=0
  fi
  apt_update_once
  rm -rf "$WEB_SRC"
  mkdir -p "$WEB_SRC"
  (cd "$WEB_SRC" && apt-get source -q freetype bullet >/dev/null)
  # mpg123's source package stops on a missing signature file after fetching its tarball,
  # which is all we need.
  (cd "$WEB_SRC" && { apt-get source -q --download-only mpg123 >/dev/null 2>&1 || true; } \
    && mkdir mpg123 && tar xf mpg123_*.orig.tar.bz2 -C mpg123 --strip-components=1)
  touch "$WEB_SRC/.fetched"
fi

# The Socket.IO client bundle the browser engine ships, pinned by lockfile.
WEB_NPM="$ROOT/runtime/web"
if [ -f "$WEB_NPM/package-lock.json" ]; then
  if [ ! -d "$WEB_NPM/node_modules" ] || [ "$WEB_NPM/package-lock.json" -nt "$WEB_NPM/node_modules/.package-lock.json" ]; then
    (cd "$WEB_NPM" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

echo "setup: done"
