#!/bin/bash
# SPDX-License-Identifier: MIT
# The results list under 1,000,000 found files, beside a QStandardItemModel list in the same
# run: longest event-loop stall while streaming, sort time per column, resident bytes per row.
# The pane runs twice at a million rows: batches every 25 ms, and batches of at least 16,384
# rows as the window hands them over under a flood. The baseline runs at a million rows with
# a time limit (its sorts take minutes each; one cut short counts as at least the time it had)
# and at 100,000 rows beside the pane at 100,000.
# usage: bench/results/run.sh [BUILD_DIR] [--rows=N] [--rate=PER_SECOND]
#        FENDRAKE_BASELINE_LIMIT=SECONDS (default 900) bounds the baseline's million-row run.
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
limit=${FENDRAKE_BASELINE_LIMIT:-900}

pane=$("$bench" pane "$@")
flood=$("$bench" pane --min-batch=16384 "$@")
pane_small=$("$bench" pane --rows=100000)
base_small=$("$bench" baseline --rows=100000)
start=$(date +%s%3N)
base=$(timeout "$limit" "$bench" baseline "$@" || true)
base_ms=$(($(date +%s%3N) - start))
for run in "$pane" "$flood" "$pane_small" "$base_small" "$base"; do echo "$run"; done
python3 - "$pane" "$flood" "$pane_small" "$base_small" "$base" "$base_ms" <<'PY'
import re, sys
def parse(text):
    lines = text.splitlines()
    head = dict(re.findall(r'(\w+)=([\d.]+)', lines[0])) if lines else {}
    sorts = {int(c): int(ms) for c, ms in re.findall(r'column=(\d+) ms=(\d+)', text)}
    return head, sorts
(p, ps), (f, fs), (q, qs), (b, bs), (B, Bs) = (parse(t) for t in sys.argv[1:6])
total_ms = int(sys.argv[6])
starts = {int(c): int(ms) for c, ms in re.findall(r'column=(\d+) start_ms=(\d+)', sys.argv[5])}
names = ["Name", "Location", "Size(KB)", "Type", "Created", "Changed", "Attributes"]
def ratio(base, ours):
    return f"{base / max(ours, 1):.1f}"
print(f"\n1,000,000 rows, batches every 25 ms: longest stall {p['longest_stall_ms']} ms (goal <= 50), "
      f"longest batch {p['longest_batch_ms']} ms ({p['longest_batch_cpu_ms']} ms processor), {p['bytes_per_row']} bytes per row (goal <= 400)")
print(f"1,000,000 rows, batches of >= 16,384: longest stall {f['longest_stall_ms']} ms (goal <= 50), "
      f"longest batch {f['longest_batch_ms']} ms ({f['longest_batch_cpu_ms']} ms processor)")
if B:
    print(f"baseline, 1,000,000 rows: longest stall {B['longest_stall_ms']} ms, {B['bytes_per_row']} bytes per row "
          f"(ratio {ratio(float(B['bytes_per_row']), float(p['bytes_per_row']))}, goal >= 2)")
else:
    print(f"baseline, 1,000,000 rows: did not finish streaming within {total_ms // 1000} s")
for c in range(7):
    if c in Bs:
        base = f"{Bs[c]:>7} ms, ratio {ratio(Bs[c], ps[c])}"
    elif c in starts:
        # Counted from the launch: the process's start-up (milliseconds) is in the bound.
        had = max(total_ms - starts[c], 0)
        base = f"> {had:>6} ms (cut short), ratio > {ratio(had, ps[c])}"
    else:
        base = "not reached"
    print(f"sort {names[c]:<10} 1,000,000: pane {ps[c]:>6} ms, baseline {base}")
print(f"\n100,000 rows: longest stall pane {q['longest_stall_ms']} ms, baseline {b['longest_stall_ms']} ms; "
      f"bytes per row pane {q['bytes_per_row']}, baseline {b['bytes_per_row']} "
      f"(ratio {ratio(float(b['bytes_per_row']), float(q['bytes_per_row']))})")
for c in range(7):
    print(f"sort {names[c]:<10} 100,000: pane {qs[c]:>6} ms, baseline {bs[c]:>7} ms, ratio {ratio(bs[c], qs[c])}")
PY
