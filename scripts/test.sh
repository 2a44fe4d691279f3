#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test. Extra arguments go to ctest
# (for example: -L unit, -L gl, -R Startup).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${CORVEX_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
export LC_ALL=C.UTF-8
# ctest keeps its logs (Testing/) in the folder it runs in: only ever the build folder, never the sources.
BUILD="$(cd "$BUILD" && pwd)"
if [ "$BUILD" = "$ROOT" ] || [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  echo "test: $BUILD is not a build folder with tests" >&2
  exit 1
fi
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
