#!/usr/bin/env bash
# Prints the include graph between the IDE's rooms (ide/<room>/) and fails when an include runs back up the layers,
# or when anything outside ide/shell includes the main window's headers.
#
# Usage: scripts/check-ide-deps.sh [source root]   (default: the folder above this script)
set -u

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# Layers, lowest first. A room may include rooms of lower layers, and the sideways edges listed below.
declare -A layer=(
    [platform]=0
    [projects]=1
    [scene]=2 [editor]=2
    [search]=3
    [debug]=4
    [export]=5 [update]=5 [ai]=5
    [shell]=6
)
# Sideways edges inside one layer, one way only.
declare -A sideways=([editor:scene]=1)

rooms=(platform projects scene editor search debug export update ai shell)
# Folders of ide/ that hold no room's code.
skipped=" resources tools "

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Every folder of ide/ with sources must have a place in the layers.
for dir in ide/*/; do
    name=$(basename "$dir")
    [[ $skipped == *" $name "* ]] && continue
    if [[ -z ${layer[$name]+x} ]]; then
        fail "ide/$name/ has no layer: add it to $0"
        rooms+=("$name")
    fi
done

echo "Include graph of ide/ (room -> rooms it includes):"
for room in "${rooms[@]}"; do
    [[ -d ide/$room ]] || continue
    targets=$(grep -rhoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ide/[a-z_]+/' "ide/$room" |
        sed -E 's|.*"ide/([a-z_]+)/|\1|' | sort -u | grep -vx "$room")
    echo "  $room -> $(echo $targets)"
    for target in $targets; do
        if [[ -z ${layer[$target]+x} ]]; then
            fail "$room includes ide/$target/, which has no layer"
        elif ((layer[$target] < layer[$room])) || [[ -n ${sideways[$room:$target]+x} ]]; then
            :
        else
            fail "$room (layer ${layer[$room]}) includes $target (layer ${layer[$target]}):" \
                $(grep -rlE --include='*.h' --include='*.cpp' "#[[:space:]]*include[[:space:]]*\"ide/$target/" "ide/$room")
        fi
    done
done

# Paths that climb out of a room's folder would hide its edges.
climbing=$(grep -rnE --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*"\.\./' ide)
[[ -n $climbing ]] && fail "includes through ../ hide a room's edges:"$'\n'"$climbing"

# The window's headers belong to the shell: no room includes mainwindow.h, and its form (ui_mainwindow.h) is read only
# by the shell's own files.
window=$(grep -rnE --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*"(ide/shell/)?mainwindow\.h"' ide |
    grep -v '^ide/shell/')
[[ -n $window ]] && fail "mainwindow.h included outside ide/shell:"$'\n'"$window"
form=$(grep -rnE --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*[<"]ui_mainwindow\.h[">]' ide tests bench |
    grep -v '^ide/shell/')
[[ -n $form ]] && fail "ui_mainwindow.h included outside ide/shell:"$'\n'"$form"

if ((failures > 0)); then
    echo "$failures problem(s) in the include graph of ide/" >&2
    exit 1
fi
echo "No include runs back up."
