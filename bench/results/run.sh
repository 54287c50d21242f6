#!/bin/bash
# SPDX-License-Identifier: MIT
# The results list under 1,000,000 found files, beside a QStandardItemModel list in the same
# run: longest event-loop stall while streaming, sort time per column, resident bytes per row.
# usage: bench/results/run.sh [BUILD_DIR] [--rows=N] [--rate=PER_SECOND]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$here/../../build}}
shift || true
bench=$build/tests/ui/results/fendrake-results-bench
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target fendrake-results-bench)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
pane=$("$bench" pane "$@")
base=$("$bench" baseline "$@")
echo "$pane"
echo "$base"
python3 - "$pane" "$base" <<'PY'
import re, sys
def parse(text):
    head = dict(re.findall(r'(\w+)=([\d.]+)', text.splitlines()[0]))
    sorts = {int(c): int(ms) for c, ms in re.findall(r'column=(\d+) ms=(\d+)', text)}
    return head, sorts
p, ps = parse(sys.argv[1]); b, bs = parse(sys.argv[2])
names = ["Name", "Location", "Size(KB)", "Type", "Created", "Changed", "Attributes"]
print(f"longest stall while streaming: pane {p['longest_stall_ms']} ms, baseline {b['longest_stall_ms']} ms (goal: pane <= 50)")
print(f"stream time: pane {p['stream_ms']} ms, baseline {b['stream_ms']} ms")
print(f"resident bytes per row: pane {p['bytes_per_row']}, baseline {b['bytes_per_row']}, "
      f"ratio {float(b['bytes_per_row']) / max(float(p['bytes_per_row']), 1):.1f} (goal: pane <= 400, ratio >= 2)")
for c in range(7):
    print(f"sort {names[c]:<10}: pane {ps[c]:>6} ms, baseline {bs[c]:>7} ms, ratio {bs[c] / max(ps[c], 1):.1f}")
PY
