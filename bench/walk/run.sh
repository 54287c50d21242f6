#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Local content search: Fendrake's folder walker against grep, same folder, same run.
# (a) ASCII text: a tree of large and small text files (a few hold the text), walker against
#     grep -rliF. (b) A text beyond ASCII ("Größenwahn"): a tree of German text whose files are
#     written in UTF-8, UTF-16LE (half with a byte-order mark), UTF-16BE and windows-1252 in turn;
#     the peer is LC_ALL=C grep -rlaiF given the text's bytes in all four encodings.
# Warms the page cache, then times the best of three runs of each, taken in turn
# (FENDRAKE_WALK_ROUNDS=N for N runs), and prints the ratios grep time / walker time (1.0 = as
# fast as grep).
# With FENDRAKE_WALK_BASELINE=PROGRAM (a fendrake-walk-bench built from an earlier revision)
# that program is timed on both trees in the same run, and its ratios printed beside ours.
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

# Best wall times of the commands given, separated by "--", each run three times in turn
# (grep, walker, baseline, grep, ...) so that a change of the machine's load meets them alike.
# Prints one time per command; the output of the last run of command N goes to $work/out.N.
best() {
    python3 - "$work/out" "$@" <<'PY'
import os, subprocess, sys, time
out, args = sys.argv[1], sys.argv[2:]
cmds, cur = [], []
for a in args:
    if a == '--':
        cmds.append(cur); cur = []
    else:
        cur.append(a)
cmds.append(cur)
times = [[] for _ in cmds]
for _ in range(int(os.environ.get("FENDRAKE_WALK_ROUNDS", "3"))):
    for n, cmd in enumerate(cmds):
        with open('%s.%d' % (out, n), 'wb') as f:
            t = time.perf_counter(); subprocess.run(cmd, stdout=f, check=False); times[n].append(time.perf_counter() - t)
print(' '.join('%.4f' % min(t) for t in times))
PY
}

baseline=${FENDRAKE_WALK_BASELINE:-}
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

# compare LABEL TREE TEXT GREP_ARGS...: times grep and the walker (and the baseline) on TREE.
compare() {
    local label=$1 dir=$2 text=$3
    shift 3
    "$@" "$dir" >/dev/null || true; "$bench" "$dir" "$text" >/dev/null  # warm the cache
    local times grep_t grep_n walk_t walk_n base_t base_n
    if [[ -n "$baseline" ]]; then
        times=$(best "$@" "$dir" -- "$bench" "$dir" "$text" -- "$baseline" "$dir" "$text")
    else
        times=$(best "$@" "$dir" -- "$bench" "$dir" "$text")
    fi
    read -r grep_t walk_t base_t <<<"$times"
    grep_n=$(wc -l <"$work/out.0")
    walk_n=$(awk '{print $2}' "$work/out.1")
    echo "== $label"
    printf 'grep       : %4d files  %.3f s\n' "$grep_n" "$grep_t"
    printf 'walker     : %4d files  %.3f s   ratio (grep time / walker time): %s\n' "$walk_n" "$walk_t" "$(ratio "$grep_t" "$walk_t")"
    [[ "$grep_n" == "$walk_n" ]] || echo "MISMATCH: different numbers of files found" >&2
    if [[ -n "$baseline" ]]; then
        base_n=$(awk '{print $2}' "$work/out.2")
        printf 'baseline   : %4d files  %.3f s   ratio (grep time / walker time): %s\n' "$base_n" "$base_t" "$(ratio "$grep_t" "$base_t")"
        if [[ "$base_n" == "$walk_n" ]]; then
            printf 'walker / baseline speed: %s\n' "$(ratio "$base_t" "$walk_t")"
        else
            echo "the baseline found other files: its time is no measure here"
        fi
    fi
}

compare "ASCII text \"NeedleWord\"" "$tree" NeedleWord grep -rliF NeedleWord

python3 - "$work/wide" "$work/patterns" <<'PY'
import os, random, sys
root, patterns = sys.argv[1], sys.argv[2]
rng = random.Random(11)
needle = 'Größenwahn'
# German-looking words, many with umlauts and some that start like the text.
stems = ['grün', 'groß', 'Grüße', 'größer', 'Straße', 'Bücher', 'Übung', 'schön', 'Mädchen', 'Käse',
         'Brötchen', 'heißen', 'Fußball', 'Öl', 'Ärger', 'für', 'über', 'Größe', 'Gruß', 'wählen']
letters = 'abcdefghijklmnopqrstuvwxyzäöüß'
words = stems + [''.join(rng.choice(letters) for _ in range(rng.randint(2, 9))) for _ in range(3000)]
def text(chars):
    out, n = [], 0
    while n < chars:
        line = ' '.join(rng.choice(words) for _ in range(12)) + '\n'
        out.append(line); n += len(line)
    return ''.join(out)[:chars]
forms = [('utf-8', b''), ('utf-16-le', b''), ('utf-16-le', b'\xff\xfe'), ('utf-16-be', b''), ('cp1252', b'')]
block = text(1 << 19)
count = 0
for d in range(20):
    folder = os.path.join(root, 'dept%02d' % d, 'archive')
    os.makedirs(folder, exist_ok=True)
    for i in range(5):   # 100 files of 1 Mi characters
        body = (block[(i * 4099) % 65536:] + block + block)[: 1 << 20]
        if (d * 5 + i) % 9 == 0:
            cut = len(body) - 5000
            body = body[:cut] + ' ' + needle + ' ' + body[cut:]
        enc, mark = forms[(d * 5 + i) % len(forms)]
        with open(os.path.join(folder, 'big%d.txt' % i), 'wb') as f:
            f.write(mark + body.encode(enc))
    for i in range(200):  # 4000 files of 4 Ki characters
        body = text(4096)
        if i % 37 == 0:
            body = body[:2000] + ' ' + needle + ' ' + body[2000:]
        enc, mark = forms[(d * 200 + i) % len(forms)]
        with open(os.path.join(root, 'dept%02d' % d, 'note%03d.txt' % i), 'wb') as f:
            f.write(mark + body.encode(enc))
with open(patterns, 'wb') as f:
    for enc in ('utf-8', 'utf-16-le', 'utf-16-be', 'cp1252'):
        f.write(needle.encode(enc) + b'\n')
PY
echo "tree: $(find "$work/wide" -type f | wc -l) files, $(du -sm "$work/wide" | cut -f1) MB, a fifth each UTF-8, UTF-16LE, UTF-16LE with mark, UTF-16BE, windows-1252"
compare "text beyond ASCII \"Größenwahn\" in four encodings" "$work/wide" "Größenwahn" env LC_ALL=C grep -rlaiF -f "$work/patterns"
