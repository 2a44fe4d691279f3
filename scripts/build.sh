#!/usr/bin/env bash
# Configures and builds into build/ (or $CORVEX_BUILD_DIR).
#
# Usage: scripts/build.sh [--runtime]
#   (default)  everything: both programs, the tests, the benchmarks and the browser engine
#   --runtime  only Corvex; a build folder not configured yet is configured without the IDE, tests and benchmarks
# Parallel jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else the machine's cores.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${CORVEX_BUILD_DIR:-$ROOT/build}"
MODE=all
case "${1:-}" in
  "") ;;
  --runtime) MODE=runtime ;;
  *) echo "usage: scripts/build.sh [--runtime]" >&2; exit 2 ;;
esac
GENERATOR=()
if command -v ninja >/dev/null; then GENERATOR=(-G Ninja); fi
JOBS=()
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then JOBS=(-j "$(nproc)"); fi

configure() {
  cmake -S "$ROOT" -B "$BUILD" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}
# The value of a boolean option in the build folder's cache (empty when not configured).
cached() {
  sed -n "s/^$1:BOOL=//p" "$BUILD/CMakeCache.txt" 2>/dev/null
}

if [ "$MODE" = runtime ]; then
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    configure -DCORVEX_BUILD_IDE=OFF -DCORVEX_BUILD_TESTS=OFF -DCORVEX_BUILD_BENCH=OFF
  fi
  cmake --build "$BUILD" "${JOBS[@]}" --target Corvex
  exit 0
fi

# A folder first configured for the runtime alone gets everything switched on.
if [ ! -f "$BUILD/CMakeCache.txt" ] || [ "$(cached CORVEX_BUILD_IDE)$(cached CORVEX_BUILD_TESTS)$(cached CORVEX_BUILD_BENCH)" != "ONONON" ]; then
  configure -DCORVEX_BUILD_IDE=ON -DCORVEX_BUILD_TESTS=ON -DCORVEX_BUILD_BENCH=ON
fi
cmake --build "$BUILD" "${JOBS[@]}"
# The engine built for the browser, into the web export templates.
bash "$ROOT/scripts/build-web.sh"
