#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The measurements of bench/smb/run.sh; runs inside the lab's namespace. Every figure is the
# best of ROUNDS runs (default 3), taken in turns with the peer's, so both meet the same load.
set -euo pipefail
bench=$1
walk_bench=$2
rounds=${FENDRAKE_BENCH_ROUNDS:-3}
host=127.0.0.4
list_share="\\\\$host\\benchlist"
read_share="\\\\$host\\benchread"
target=$(mktemp -d /dev/shm/fendrake-bench.XXXXXX)
trap 'rm -rf "$target"' EXIT

now() { date +%s.%N; }
best() { python3 -c "import sys; print('%.3f' % min(map(float, sys.argv[1:])))" "$@"; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
elapsed() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$2"; }

peer_list() {
  local t0 t1
  t0=$(now)
  smbclient "//$host/benchlist" -N -c "recurse ON; ls" >/dev/null 2>&1
  t1=$(now)
  elapsed "$t0" "$t1"
}

peer_read() {
  local t0 t1
  rm -rf "${target:?}"/*
  t0=$(now)
  (cd "$target" && smbclient "//$host/benchread" -N -c "recurse ON; prompt OFF; mget *" >/dev/null 2>&1)
  t1=$(now)
  elapsed "$t0" "$t1"
}

# The folder walker of a search, one worker as a search gives one share: "walk N seconds".
walker() {
  "$walk_bench" "$1" "$2" '*' | awk '{print $3}'
}

ours() {
  local out
  out=$("$bench" "$1" "$2" "$3")
  echo "$out" >&2
  echo "$out" | awk '{print $4}'
}

# Both sides read from the same warm page cache.
cat "$FENDRAKE_LAB_DIR/$host/shares/benchread"/*/* >/dev/null

echo "== idle helper (RSS in KiB)"
"$bench" rss "\\\\$host\\pub4"

files=$(find "$FENDRAKE_LAB_DIR/$host/shares/benchlist" -type f | wc -l)
echo "== (a) recursive listing of $files files, best of $rounds"
p=() o1=() o8=() w=()
for _ in $(seq 1 "$rounds"); do
  p+=("$(peer_list)")
  o1+=("$(ours list "$list_share" 1 2>/dev/null)")
  o8+=("$(ours list "$list_share" 8 2>/dev/null)")
  w+=("$(walker "$list_share" '')")
done
pb=$(best "${p[@]}")
echo "smbclient ${pb}s | fendrake 1 thread $(best "${o1[@]}")s ratio $(ratio "$pb" "$(best "${o1[@]}")") | fendrake 8 threads $(best "${o8[@]}")s ratio $(ratio "$pb" "$(best "${o8[@]}")")"
echo "  folder walker (mask *): $(best "${w[@]}")s ratio $(ratio "$pb" "$(best "${w[@]}")")"

mb=$(du -sm "$FENDRAKE_LAB_DIR/$host/shares/benchread" | cut -f1)
echo "== (b) reading every file of $mb MB, best of $rounds"
p=() o1=() o4=() w=()
for _ in $(seq 1 "$rounds"); do
  p+=("$(peer_read)")
  o1+=("$(ours read "$read_share" 1 2>/dev/null)")
  o4+=("$(ours read "$read_share" 4 2>/dev/null)")
  w+=("$(walker "$read_share" 'text-that-no-file-holds-7Q')")
done
[ "$(du -sm "$target" | cut -f1)" = "$mb" ] || echo "warning: smbclient fetched $(du -sm "$target" | cut -f1) MB"
pb=$(best "${p[@]}")
echo "smbclient ${pb}s | fendrake 1 thread $(best "${o1[@]}")s ratio $(ratio "$pb" "$(best "${o1[@]}")") | fendrake 4 threads $(best "${o4[@]}")s ratio $(ratio "$pb" "$(best "${o4[@]}")")"
echo "  folder walker content search (text found nowhere): $(best "${w[@]}")s ratio $(ratio "$pb" "$(best "${w[@]}")")"
