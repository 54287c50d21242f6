#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The event road under a flood: 500,000 log entries and 1,000,000 found records posted from
# 8 threads into the real main window (offscreen), beside the same flood into a
# QStandardItemModel / QListWidget baseline with one posted event per message. Prints total
# time, processor time, the longest stall of the event loop and the ratios.
#
# usage: bench/gui/run.sh [BUILD_DIR] [SCALE] [ROUNDS]   (rounds of each side in turns, best taken; default 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
scale=${2:-1}
rounds=${3:-3}
cmake --build "$build" --target fendrake-gui-bench >/dev/null
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" TMPDIR="$runtime" \
  "$build/tests/ui/shell/fendrake-gui-bench" "$scale" "$rounds" 2> >(grep -v propagateSizeHints >&2)
