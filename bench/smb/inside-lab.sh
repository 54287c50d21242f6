#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The measurements of bench/smb/run.sh; runs inside the lab's namespace.
set -euo pipefail
bench=$1
host=127.0.0.4
list_share="\\\\$host\\benchlist"
read_share="\\\\$host\\benchread"

now() { date +%s.%N; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

# Both sides read from the same warm page cache.
cat "$FENDRAKE_LAB_DIR/$host/shares/benchread"/*/* >/dev/null

echo "== idle helper"
"$bench" rss "\\\\$host\\pub4"

echo "== (a) recursive listing of $(find "$FENDRAKE_LAB_DIR/$host/shares/benchlist" -type f | wc -l) files"
for round in 1 2; do
  t0=$(now)
  n=$(smbclient "//$host/benchlist" -N -c "recurse ON; ls" 2>/dev/null | grep -c '^  f')
  t1=$(now)
  peer=$(python3 -c "print('%.3f' % ($t1 - $t0))")
  for threads in 1 8; do
    read -r _ count _ secs < <("$bench" list "$list_share" "$threads")
    echo "round $round: smbclient $n files ${peer}s | fendrake $threads thread(s) $count entries ${secs}s | speed ratio $(ratio "$peer" "$secs")"
  done
done

echo "== (b) reading every file of $(du -sm "$FENDRAKE_LAB_DIR/$host/shares/benchread" | cut -f1) MB"
target=$(mktemp -d /dev/shm/fendrake-bench.XXXXXX)
trap 'rm -rf "$target"' EXIT
for round in 1 2; do
  rm -rf "${target:?}"/*
  t0=$(now)
  smbclient "//$host/benchread" -N -c "recurse ON; prompt OFF; lcd $target; mget *" >/dev/null 2>&1
  t1=$(now)
  peer=$(python3 -c "print('%.3f' % ($t1 - $t0))")
  got=$(du -sb "$target" | cut -f1)
  for threads in 1 4; do
    read -r _ _ bytes secs < <("$bench" read "$read_share" "$threads")
    echo "round $round: smbclient $got bytes ${peer}s | fendrake $threads thread(s) $bytes bytes ${secs}s | speed ratio $(ratio "$peer" "$secs")"
  done
done
