#!/usr/bin/env bash
# Sets up the machine, builds, and runs an example game (default: hello).
# Without a display the game runs under xvfb-run for a few seconds
# (CORVEX_EXAMPLE_SECONDS, default 5) and a screenshot is saved in the build folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${CORVEX_BUILD_DIR:-$ROOT/build}"
NAME="${1:-hello}"
PROJECT="$ROOT/examples/$NAME/$NAME.gmp"
if [ ! -f "$PROJECT" ]; then echo "run-example: no example named '$NAME'" >&2; exit 2; fi
bash "$ROOT/scripts/setup.sh" --runtime
bash "$ROOT/scripts/build.sh" --runtime
export LC_ALL=C.UTF-8
# A game reads its resources from Data/ beside Corvex: the example's resource
# folder is laid out there, as the IDE stages it before a run.
DATA="$BUILD/bin/Data"
mkdir -p "$DATA"
if [ -d "$ROOT/examples/$NAME/resource" ]; then cp -r "$ROOT/examples/$NAME/resource/." "$DATA/"; fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$BUILD/bin/Corvex" "$PROJECT"
fi
SECONDS_TO_RUN="${CORVEX_EXAMPLE_SECONDS:-5}"
SHOT="$BUILD/example-$NAME.png"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" "$2" & game=$!
  sleep "$3"
  import -window root "$4" 2>/dev/null || true
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
' _ "$BUILD/bin/Corvex" "$PROJECT" "$SECONDS_TO_RUN" "$SHOT"
echo "run-example: ran '$NAME' headless for ${SECONDS_TO_RUN}s; screenshot: $SHOT"
