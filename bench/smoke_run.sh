#!/bin/sh
# Runs a benchmark program at its smoke size (CORVEX_BENCH_SMOKE=1) inside a private temporary folder, removed
# afterwards: HOME, TMPDIR, the XDG folders and the working folder all point into it, so whatever the program or what it
# starts (Qt, Mesa's shader cache, LOVE, Chromium, node) writes stays there. Whatever it leaves running is ended.
# Passes when the program exits 0 within the limit and printed a line matching each pattern (extended regexps).
# With --corvex, the program runs a private copy of that Corvex (through CORVEX_BIN_DIR): an IDE started from the
# build folder ends every process of the Corvex beside it, which must not end the benchmark's games.
#   smoke_run.sh [--corvex <Corvex>] <seconds> <pattern>... -- <program> [arguments...]
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/corvex-bench-smoke-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
if [ "${1:-}" = "--corvex" ]; then
    mkdir -p "$dir/bin" && cp "$2" "$dir/bin/Corvex" || exit 1
    export CORVEX_BIN_DIR="$dir/bin"
    shift 2
fi
limit=$1
shift
: >"$dir/patterns"
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    printf '%s\n' "$1" >>"$dir/patterns"
    shift
done
[ $# -gt 1 ] || { echo "usage: smoke_run.sh [--corvex <Corvex>] <seconds> <pattern>... -- <program> [arguments...]" >&2; exit 2; }
shift
mkdir -p "$dir/home" "$dir/tmp" "$dir/config" "$dir/data" "$dir/state" "$dir/cache" "$dir/runtime" "$dir/work"
chmod 700 "$dir/runtime"
export HOME="$dir/home" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
    XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" \
    CORVEX_BENCH_SMOKE=1 LC_ALL=C.UTF-8
cd "$dir/work" || exit 1

# timeout puts itself and the program in a process group of their own (its pid): ending that group afterwards ends
# whatever the program left behind, even after a crash.
timeout --kill-after=5 "$limit" "$@" >"$dir/out" 2>"$dir/err" &
group=$!
wait "$group"
status=$?
kill -KILL "-$group" 2>/dev/null

cat "$dir/out"
cat "$dir/err" >&2
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "smoke run: not done after $limit s" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "smoke run: exit status $status" >&2
    exit 1
fi
missing=0
while IFS= read -r pattern; do
    if ! grep -Eq -- "$pattern" "$dir/out"; then
        echo "smoke run: no line matching: $pattern" >&2
        missing=1
    fi
done <"$dir/patterns"
exit "$missing"
