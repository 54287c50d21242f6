#!/bin/bash
# SPDX-License-Identifier: MIT
# Pictures of the results pane under Xvfb, to be looked at: the list with results, one and
# several rows selected, the context menu, the find dialog.
# usage: scripts/results-shots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
out=${2:-$top/build/results-shots}
program=$build/tests/ui/results/fendrake-results-shots
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
mkdir -p "$out"
runtime=$(mktemp -d)
chmod 700 "$runtime"
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$runtime"' EXIT
sleep 1
DISPLAY=$display XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb "$program" "$out"
ls "$out"/results-*.png
