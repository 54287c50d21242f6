#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Extracting one 200 MB deflated member: Fendrake's ZIP reader against unzip, same archive,
# same run. Times the best of three runs of each, page cache warm:
#   stream:  fendrake-zip-bench stream (bytes discarded)   vs  unzip -p ARCHIVE MEMBER > /dev/null
#   extract: fendrake-zip-bench extract into a folder      vs  unzip -o -q ARCHIVE MEMBER -d FOLDER
# and prints ratio = unzip time / Fendrake time (1.0 = as fast as unzip; the goal is at least 0.9).
# Usage: bench/zip/run.sh [BUILD_DIR]   (builds fendrake-zip-bench there first)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
cmake --build "$build" --target fendrake-zip-bench -j2 >/dev/null
bench=$(find "$build" -name fendrake-zip-bench -type f -perm -u+x | head -1)
[[ -x "$bench" ]] || { echo "fendrake-zip-bench not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fendrake-zip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Text of random words: compresses about 3:1, like logs and documents.
python3 - "$work/big.txt" <<'PY'
import random, sys
rng = random.Random(11)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(20000)]
block = ' '.join(rng.choice(words) for _ in range(1500000)).encode()[: 8 << 20]
with open(sys.argv[1], 'wb') as f:
    for i in range(25):   # 200 MiB; each copy shifted so no block repeats within the deflate window
        f.write(block[i * 997:] + block[: i * 997])
PY
(cd "$work" && zip -q -6 big.zip big.txt)
rm "$work/big.txt"
echo "archive: $(stat -c %s "$work/big.zip") bytes, member 209715200 bytes"

python3 - "$bench" "$work" <<'PY'
import os, shutil, subprocess, sys, time
bench, work = sys.argv[1:]
archive = os.path.join(work, 'big.zip')
out = os.path.join(work, 'out')

def best(cmd, stdout=subprocess.DEVNULL):
    times = []
    for _ in range(3):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=stdout)
        times.append(time.perf_counter() - start)
    return min(times)

subprocess.run(['unzip', '-p', archive, 'big.txt'], check=True, stdout=subprocess.DEVNULL)  # warm the cache
rows = [
    ('stream', best([bench, 'stream', archive, 'big.txt']), best(['unzip', '-p', archive, 'big.txt'])),
    ('extract', best([bench, 'extract', archive, 'big.txt', out]), best(['unzip', '-o', '-q', archive, 'big.txt', '-d', out])),
]
for name, ours, theirs in rows:
    print(f'{name:8s} fendrake {ours:6.3f} s   unzip {theirs:6.3f} s   ratio {theirs / ours:5.2f}')
PY
