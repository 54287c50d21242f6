#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The measurements of bench/smb/run.sh; runs inside the lab's namespace. Every figure is the
# best of ROUNDS runs (default 3), taken in turns with the peer's, so both meet the same load.
set -euo pipefail
bench=$1
walk_bench=$2
relay=$3
rounds=${FENDRAKE_BENCH_ROUNDS:-3}
server=127.0.0.4
host=$server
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

# The folder walker of a search, one worker as a search gives one share, with read-ahead
# (FENDRAKE_WALK_PLAIN=1: without): prints the seconds; the whole line goes to $walk_log.
walk_log=$(mktemp)
trap 'rm -rf "$target" "$walk_log"' EXIT
walker() {
  local out
  out=$("$walk_bench" "$1" "$2" '*')
  echo "$out" >"$walk_log"
  echo "$out" | awk '{print $3}'
}
# "peak RSS X MiB, N helpers" of the last walk.
walk_memory() { awk '{printf "main process peak RSS %s MiB, %s helpers", $5, $7}' "$walk_log"; }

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

files=$(find "$FENDRAKE_LAB_DIR/$server/shares/benchlist" -type f | wc -l)
mb=$(du -sm "$FENDRAKE_LAB_DIR/$server/shares/benchread" | cut -f1)

# The listing and the content search of one worker against smbclient; $1 "direct" adds the
# SMB file system's own figures.
measure() {
  local p=() o1=() o8=() o4=() w=() wp=() pb wm wpm
  list_share="\\\\$host\\benchlist"
  read_share="\\\\$host\\benchread"
  echo "== (a) recursive listing of $files files, best of $rounds"
  for _ in $(seq 1 "$rounds"); do
    p+=("$(peer_list)")
    if [ "$1" = direct ]; then
      o1+=("$(ours list "$list_share" 1 2>/dev/null)")
      o8+=("$(ours list "$list_share" 8 2>/dev/null)")
    fi
    wp+=("$(FENDRAKE_WALK_PLAIN=1 walker "$list_share" '')")
    wpm=$(walk_memory)
    w+=("$(walker "$list_share" '')")
    wm=$(walk_memory)
  done
  pb=$(best "${p[@]}")
  if [ "$1" = direct ]; then
    echo "smbclient ${pb}s | fendrake 1 thread $(best "${o1[@]}")s ratio $(ratio "$pb" "$(best "${o1[@]}")") | fendrake 8 threads $(best "${o8[@]}")s ratio $(ratio "$pb" "$(best "${o8[@]}")")"
  else
    echo "smbclient ${pb}s"
  fi
  echo "  folder walker (mask *), read-ahead: $(best "${w[@]}")s ratio $(ratio "$pb" "$(best "${w[@]}")") ($wm)"
  echo "  folder walker (mask *), plain:      $(best "${wp[@]}")s ratio $(ratio "$pb" "$(best "${wp[@]}")") ($wpm)"

  echo "== (b) reading every file of $mb MB, best of $rounds"
  p=() w=() wp=() o1=() o4=()
  for _ in $(seq 1 "$rounds"); do
    p+=("$(peer_read)")
    if [ "$1" = direct ]; then
      o1+=("$(ours read "$read_share" 1 2>/dev/null)")
      o4+=("$(ours read "$read_share" 4 2>/dev/null)")
    fi
    wp+=("$(FENDRAKE_WALK_PLAIN=1 walker "$read_share" 'text-that-no-file-holds-7Q')")
    wpm=$(walk_memory)
    w+=("$(walker "$read_share" 'text-that-no-file-holds-7Q')")
    wm=$(walk_memory)
  done
  [ "$(du -sm "$target" | cut -f1)" = "$mb" ] || echo "warning: smbclient fetched $(du -sm "$target" | cut -f1) MB"
  pb=$(best "${p[@]}")
  if [ "$1" = direct ]; then
    echo "smbclient ${pb}s | fendrake 1 thread $(best "${o1[@]}")s ratio $(ratio "$pb" "$(best "${o1[@]}")") | fendrake 4 threads $(best "${o4[@]}")s ratio $(ratio "$pb" "$(best "${o4[@]}")")"
  else
    echo "smbclient ${pb}s"
  fi
  echo "  folder walker content search (text found nowhere), read-ahead: $(best "${w[@]}")s ratio $(ratio "$pb" "$(best "${w[@]}")") ($wm)"
  echo "  folder walker content search (text found nowhere), plain:      $(best "${wp[@]}")s ratio $(ratio "$pb" "$(best "${wp[@]}")") ($wpm)"
}

echo "#### direct to smbd"
measure direct

# The same through our relay, 1 ms each way, for smbclient and Fendrake alike.
delay_us=${FENDRAKE_BENCH_DELAY_US:-1000}
host=127.0.0.40
ip addr add "$host/8" dev lo 2>/dev/null || true
"$relay" "$host" 445 "$server" 445 "$delay_us" &
relay_pid=$!
trap 'kill "$relay_pid" 2>/dev/null; rm -rf "$target" "$walk_log"' EXIT
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/$host/445") 2>/dev/null && break; sleep 0.05; done
echo "#### through a relay that delays each direction by ${delay_us} us"
measure relay
