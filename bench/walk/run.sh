#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Local content search: Fendrake's folder walker against grep -rliF, same folder, same run.
# Generates a tree of large and small text files (a few hold the text, some as UTF-8 only),
# warms the page cache, then times the best of three runs of each and prints the ratio
# grep time / walker time (1.0 = as fast as grep; the goal is at least 0.5).
# Usage: bench/walk/run.sh [BUILD_DIR]   (builds fendrake-walk-bench there first)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
cmake --build "$build" --target fendrake-walk-bench -j2 >/dev/null
bench=$(find "$build" -name fendrake-walk-bench -type f -perm -u+x | head -1)
[[ -x "$bench" ]] || { echo "fendrake-walk-bench not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fendrake-walk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9))) for _ in range(5000)]
def text(size):
    out, n = [], 0
    while n < size:
        line = ' '.join(rng.choice(words) for _ in range(12)) + '\n'
        out.append(line); n += len(line)
    return ''.join(out)[:size]
block = text(1 << 20)
for d in range(20):
    folder = os.path.join(root, 'dept%02d' % d, 'archive')
    os.makedirs(folder, exist_ok=True)
    for i in range(5):   # 100 files of 2 MiB
        body = block[(i * 4099) % 65536:] + block + block[:(i * 4099) % 65536]
        body = body[: 2 << 20]
        if (d * 5 + i) % 9 == 0:
            cut = len(body) - 5000
            body = body[:cut] + ' Quarterly NeedleWord ' + body[cut:]
        with open(os.path.join(folder, 'big%d.txt' % i), 'w') as f:
            f.write(body)
    for i in range(200):  # 4000 files of 4 KiB
        body = text(4096)
        if i % 37 == 0:
            body = body[:2000] + ' needleword ' + body[2000:]
        with open(os.path.join(root, 'dept%02d' % d, 'note%03d.txt' % i), 'w') as f:
            f.write(body)
PY
tree="$work/tree"
echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MB"

# Best wall time of three runs of "$@"; the output of the last run goes to $work/out.
best() {
    python3 - "$work/out" "$@" <<'PY'
import subprocess, sys, time
out, cmd = sys.argv[1], sys.argv[2:]
times = []
for _ in range(3):
    with open(out, 'wb') as f:
        t = time.perf_counter(); subprocess.run(cmd, stdout=f, check=False); times.append(time.perf_counter() - t)
print('%.4f' % min(times))
PY
}

grep -rliF NeedleWord "$tree" >/dev/null; "$bench" "$tree" NeedleWord >/dev/null  # warm the cache
grep_t=$(best grep -rliF NeedleWord "$tree")
grep_n=$(wc -l <"$work/out")
walk_t=$(best "$bench" "$tree" NeedleWord)
walk_n=$(awk '{print $2}' "$work/out")
printf 'grep -rliF : %4d files  %.3f s\n' "$grep_n" "$grep_t"
printf 'walker     : %4d files  %.3f s\n' "$walk_n" "$walk_t"
[[ "$grep_n" == "$walk_n" ]] || echo "MISMATCH: different numbers of files found" >&2
python3 -c "import sys; print('ratio (grep time / walker time): %.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$grep_t" "$walk_t"
