#!/usr/bin/env bash
# Builds the engine for the browser (corvex.js + corvex.wasm, and corvex-audio.js, the
# worker that decodes the page's music) with emscripten and places it into the web
# export templates beside Trenvio. FreeType and Bullet are built once into
# third_party/web-deps from the sources scripts/setup.sh fetched;
# a later run finds them and goes straight to the engine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${CORVEX_BUILD_DIR:-$ROOT/build}"
# The dependency sources and their built libraries may live elsewhere (shared caches).
SRC="${CORVEX_WEB_SRC:-$ROOT/third_party/web-src}"
DEPS="${CORVEX_WEB_DEPS:-$ROOT/third_party/web-deps}"
JOBS="${CORVEX_JOBS:-$(nproc)}"
# Debian's emscripten needs its Node modules (acorn) on every link.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

if ! command -v emcmake >/dev/null; then
  echo "build-web: emscripten is not installed (run scripts/setup.sh)" >&2
  exit 1
fi
FREETYPE_SRC="$(ls -d "$SRC"/freetype-*/ 2>/dev/null | head -1)"
BULLET_SRC="$(ls -d "$SRC"/bullet-*/ 2>/dev/null | head -1)"
if [ -z "$FREETYPE_SRC" ] || [ -z "$BULLET_SRC" ] || [ ! -d "$SRC/mpg123" ]; then
  echo "build-web: dependency sources missing in $SRC (run scripts/setup.sh)" >&2
  exit 1
fi

GENERATOR=(-G Ninja)
command -v ninja >/dev/null || GENERATOR=()

# FreeType without its optional codecs, installed into the cache.
if [ ! -f "$DEPS/freetype/.built" ]; then
  rm -rf "$DEPS/freetype" "$DEPS/build/freetype"
  emcmake cmake -S "$FREETYPE_SRC" -B "$DEPS/build/freetype" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build "$DEPS/build/freetype" -j "$JOBS"
  cmake --install "$DEPS/build/freetype" >/dev/null
  touch "$DEPS/freetype/.built"
fi

# Bullet: only the three libraries the engine links.
if [ ! -f "$DEPS/bullet/.built" ]; then
  rm -rf "$DEPS/bullet"
  emcmake cmake -S "$BULLET_SRC" -B "$DEPS/bullet" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DUSE_DOUBLE_PRECISION=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_GLUT=OFF -DBUILD_EGL=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=OFF >/dev/null
  cmake --build "$DEPS/bullet" -j "$JOBS" --target BulletDynamics BulletCollision LinearMath
  touch "$DEPS/bullet/.built"
fi

if [ "${1:-}" = "--deps-only" ]; then exit 0; fi

# The engine.
WEB="$BUILD/web"
if [ ! -f "$WEB/CMakeCache.txt" ]; then
  emcmake cmake -S "$ROOT/runtime/web" -B "$WEB" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCORVEX_WEB_DEPS="$DEPS" -DCORVEX_FREETYPE_SRC="$FREETYPE_SRC" -DCORVEX_BULLET_SRC="$BULLET_SRC" \
    -DCORVEX_MPG123_SRC="$SRC/mpg123"
fi
cmake --build "$WEB" -j "$JOBS"

# Into the templates beside Trenvio: the main build's template step lays them out
# with the engine (and wraps it for the mini game).
if [ -f "$BUILD/CMakeCache.txt" ]; then
  cmake --build "$BUILD" --target web_templates
else
  echo "build-web: $BUILD is not configured; the templates get the engine at its next build" >&2
fi
echo "build-web: done ($WEB/dist)"
