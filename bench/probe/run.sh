#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Host probe and whole-search benchmarks, each against a peer tool in the same run:
#   (a) probing 4,096 addresses of which 64 answer: fendrake vs fping over the same range
#   (b) a whole search of 8 hosts x 4 shares vs the sum of one smbclient recursive listing
#       per share
#   (c) an on-link /16 with 2,000 live addresses (scripts/probe-lab.sh): nmap -sn (as root: ARP
#       ping) vs fendrake as root (ARP from its own socket), as an ordinary user with the
#       fendrake-probe helper holding cap_net_raw (ARP through the helper), and as an ordinary
#       user without it (ICMP and port 445 through the kernel's neighbour table)
#   (d) all 65,535 addresses 127.0.0.1 - 127.0.255.255 (every one answers): fendrake vs fping,
#       and vs nmap -sn over 127.0.0.0/16 (nmap takes no range of whole addresses; the /16 adds
#       127.0.0.0 and so counts 65,536)
# FENDRAKE_BENCH_PROBE_PARTS picks parts (default "abcd").
# Everything runs in a private network namespace this script makes and removes: the 64
# answering addresses are local addresses in it, the other 4,032 are routed into an ifb
# device (a black hole), the 8 hosts are smbd instances on loopback addresses.
# Usage: bench/probe/run.sh [BUILD_DIR]   (builds fendrake-probe-bench there first)
set -euo pipefail
parts=${FENDRAKE_BENCH_PROBE_PARTS:-abcd}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespace, smbd)" >&2; exit 1; }
cmake --build "$build" --target fendrake-probe-bench fendrake-smbhelper fendrake-probe -j2 >/dev/null 2>&1 ||
  { echo "build failed: cmake --build $build --target fendrake-probe-bench" >&2; exit 1; }
bench=$(find "$build" -name fendrake-probe-bench -type f -perm -u+x | head -1)
helper=$(find "$build" -name fendrake-probe -type f -perm -u+x | head -1)

NS=fendrake-probe-$$
WORK=$(mktemp -d /tmp/fendrake-probe.XXXXXX)
chmod 755 "$WORK"
cleanup() {
  local pids
  pids=$(ip netns pids "$NS" 2>/dev/null || true)
  [ -n "$pids" ] && kill $pids 2>/dev/null || true
  sleep 0.3
  pids=$(ip netns pids "$NS" 2>/dev/null || true)
  [ -n "$pids" ] && kill -9 $pids 2>/dev/null || true
  ip netns del "$NS" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
in_ns() { ip netns exec "$NS" "$@"; }
now() { date +%s.%N; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

ip netns add "$NS"
ip -n "$NS" link set lo up

# ---------------------------------------------------------------------------------------------
# (d) the whole 127.0/16 of the namespace's loopback device.
if [[ $parts == *d* ]]; then
  echo "== (d) probe of all 65,535 addresses 127.0.0.1 - 127.0.255.255, every one answers"
  for round in 1 2; do
    t0=$(now)
    alive=$(in_ns fping -q -a -r 1 -t 30 -i 0 -g 127.0.0.1 127.0.255.255 2>/dev/null | wc -l || true)
    t1=$(now)
    peer=$(python3 -c "print('%.3f' % ($t1 - $t0))")
    read -r _ online _ secs _ < <(in_ns "$bench" probe 127.0.0.1 127.0.255.255 smbport 0)
    t0=$(now)
    up=$(in_ns nmap -sn -n -oG - 127.0.0.0/16 2>/dev/null | grep -c 'Status: Up' || true)
    t1=$(now)
    nmap_secs=$(python3 -c "print('%.3f' % ($t1 - $t0))")
    echo "round $round: fping -i 0: $alive alive ${peer}s | nmap -sn: $up up ${nmap_secs}s | fendrake ICMP only: $online online ${secs}s (ratio to fping $(ratio "$peer" "$secs"), to nmap $(ratio "$nmap_secs" "$secs"))"
  done
fi

# ---------------------------------------------------------------------------------------------
# (c) an on-link /16 with 2,000 live hosts: each new address needs a neighbour entry.
if [[ $parts == *c* ]]; then
  echo "== (c) on-link /16, 2,000 live addresses (seeded), nmap -sn -n as root vs fendrake"
  # Runs in the client namespace of probe-lab.sh; the ordinary user gets datagram ICMP sockets
  # there, as desktops allow.
  cat >"$WORK/segment.sh" <<'SEG'
set -euo pipefail
bench=$1
expected=$(wc -l <"$FENDRAKE_PROBE_ONLINE")
now() { date +%s.%N; }
t0=$(now)
# nmap takes no "first-last" range of whole addresses; the segment's CIDR names the same hosts.
nmapped=$(nmap -sn -n -oG - "$FENDRAKE_PROBE_CIDR" 2>/dev/null | grep -c 'Status: Up' || true)
t1=$(now)
nmap_s=$(python3 -c "print('%.1f' % ($t1 - $t0))")
lists=$(dirname "$bench")/lists
mkdir -p "$lists" && chmod 777 "$lists"
read -r _ root _ root_s _ < <("$bench" probe "$FENDRAKE_PROBE_FIRST" "$FENDRAKE_PROBE_LAST" list "$lists/root")
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
as_user() { TMPDIR=/tmp FENDRAKE_PROBE_HELPER=$1 setpriv --reuid=65534 --regid=65534 --clear-groups "$bench" probe "$FENDRAKE_PROBE_FIRST" "$FENDRAKE_PROBE_LAST" list "$lists/$2"; }
read -r _ helped _ helped_s _ < <(as_user "$(dirname "$bench")/fendrake-probe" helped)
read -r _ user _ user_s _ < <(as_user "" user)
ratio() { python3 -c "print('%.2f' % ($nmap_s / $1))"; }
# The answering addresses a way did not find, the first few of them.
missed() {
  local m
  m=$(comm -23 <(sort "$FENDRAKE_PROBE_ONLINE") <(sort "$lists/$1") | head -5 | tr '\n' ' ')
  [ -n "$m" ] && echo " missed: $m"
  return 0
}
echo "answering: $expected | nmap -sn (root): $nmapped up ${nmap_s}s"
echo "  fendrake root (ARP, own socket): $root online ${root_s}s (ratio to nmap $(ratio "$root_s"))$(missed root)"
echo "  fendrake ordinary user, fendrake-probe with cap_net_raw (ARP): $helped online ${helped_s}s (ratio to nmap $(ratio "$helped_s"))$(missed helped)"
echo "  fendrake ordinary user, no helper (ICMP + port 445 via the neighbour table): $user online ${user_s}s (ratio to nmap $(ratio "$user_s"))$(missed user)"
SEG
  cp "$bench" "$WORK/fendrake-probe-bench"
  cp "$helper" "$WORK/fendrake-probe"
  chmod 755 "$WORK/fendrake-probe-bench" "$WORK/fendrake-probe"
  setcap cap_net_raw+ep "$WORK/fendrake-probe" || echo "(setcap failed: the helper runs without its capability)"
  "$top/scripts/probe-lab.sh" run -p 16 -n 2000 -s 7 -- bash "$WORK/segment.sh" "$WORK/fendrake-probe-bench"
fi

# ---------------------------------------------------------------------------------------------
# (a) 10.77.0.0 - 10.77.15.255: every 64th address answers.
[[ $parts == *a* ]] && {
ip -n "$NS" link add fkhole type ifb
ip -n "$NS" link set fkhole up
ip -n "$NS" route add 10.77.0.0/20 dev fkhole
for i in $(seq 0 63); do
  n=$((i * 64 + 5))
  ip -n "$NS" addr add "10.77.$((n >> 8)).$((n & 255))/32" dev lo
done
first=10.77.0.0
last=10.77.15.255

echo "== (a) probe of 4096 addresses, 64 answering (2 echo requests of 30 ms each per host)"
# fping with the same attempts and timeouts, at the shortest interval an ordinary user may
# choose (1 ms) and at no interval at all (root only: every request at once).
fping_time() {
  local t0 t1 alive
  t0=$(now)
  alive=$(in_ns fping -q -a -r 1 -t 30 -i "$1" -g "$first" "$last" 2>/dev/null | wc -l || true)
  t1=$(now)
  echo "$alive $(python3 -c "print('%.3f' % ($t1 - $t0))")"
}
for round in 1 2; do
  read -r alive1 peer1 < <(fping_time 1)
  read -r alive0 peer0 < <(fping_time 0)
  read -r _ online _ secs _ < <(in_ns "$bench" probe "$first" "$last" smbport 0)
  read -r _ online445 _ secs445 _ < <(in_ns "$bench" probe "$first" "$last" smbport 1)
  echo "round $round: fping -i 1: $alive1 alive ${peer1}s | fping -i 0: $alive0 alive ${peer0}s"
  echo "         fendrake ICMP only: $online online ${secs}s (ratio to fping -i 1: $(ratio "$peer1" "$secs"), to -i 0: $(ratio "$peer0" "$secs"))"
  echo "         fendrake ICMP + port 445: $online445 online ${secs445}s (ratio to fping -i 1: $(ratio "$peer1" "$secs445"), to -i 0: $(ratio "$peer0" "$secs445"))"
done
}
[[ $parts == *b* ]] || exit 0

# ---------------------------------------------------------------------------------------------
# (b) 8 hosts x 4 shares of 1,000 files each.
python3 - "$WORK/shares" <<'PY'
import os, sys
root = sys.argv[1]
for s in range(1, 5):
    for d in range(25):
        folder = os.path.join(root, "s%d" % s, "d%02d" % (d % 5), "e%02d" % d)
        os.makedirs(folder, exist_ok=True)
        for f in range(40):
            with open(os.path.join(folder, "f%03d.txt" % f), "w") as out:
                out.write("file %d\n" % f)
PY
chmod -R a+rX "$WORK/shares"
hosts=()
for i in $(seq 10 17); do
  a=127.0.0.$i h="$WORK/h$i"
  mkdir -p "$h"/{lock,state,cache,pid,private,ncalrpc,log}
  ip -n "$NS" addr add "$a/8" dev lo
  {
    printf '[global]\nnetbios name = BENCH%s\nworkgroup = TESTGRP\nserver role = standalone server\n' "$i"
    printf 'interfaces = %s/8\nbind interfaces only = yes\ndisable netbios = yes\nsmb ports = 445\n' "$a"
    for d in lock state cache pid ncalrpc; do printf '%s directory = %s/%s\n' "$d" "$h" "$d"; done
    printf 'private dir = %s/private\nbinddns dir = %s/private/bind-dns\nusershare path =\n' "$h" "$h"
    printf 'log file = %s/log/log.%%m\npassdb backend = tdbsam:%s/private/passdb.tdb\n' "$h" "$h"
    printf 'map to guest = Bad User\nguest account = nobody\nload printers = no\ndisable spoolss = yes\n'
    for s in 1 2 3 4; do printf '\n[s%d]\npath = %s/shares/s%d\nguest ok = yes\nread only = yes\n' "$s" "$WORK" "$s"; done
  } >"$h/smb.conf"
  in_ns smbd -F -s "$h/smb.conf" --debug-stdout -d0 >"$h/log/smbd.out" 2>&1 &
  hosts+=("$a")
done
for a in "${hosts[@]}"; do
  for _ in $(seq 1 100); do in_ns bash -c "exec 3<>/dev/tcp/$a/445" 2>/dev/null && break; sleep 0.05; done
done
list=$(IFS=,; echo "${hosts[*]}")
# smbd starts its RPC services on the first share list; both sides then meet warm servers.
for a in "${hosts[@]}"; do in_ns smbclient -N -L "//$a" >/dev/null 2>&1 || true; done

echo "== (b) whole search of 8 hosts x 4 shares x 1000 files vs one smbclient recursive listing per share"
for round in 1 2; do
  total=0
  files=0
  for a in "${hosts[@]}"; do
    for s in s1 s2 s3 s4; do
      t0=$(now)
      n=$(in_ns smbclient "//$a/$s" -N -c "recurse ON; ls" 2>/dev/null | grep -c '^  f' || true)
      t1=$(now)
      total=$(python3 -c "print('%.3f' % ($total + $t1 - $t0))")
      files=$((files + n))
    done
  done
  read -r _ records secs _ _ rss _ < <(in_ns "$bench" search "$list")
  echo "round $round: smbclient sum $files files ${total}s | fendrake $records records ${secs}s | speed ratio $(ratio "$total" "$secs") | main process peak RSS ${rss} MiB"
done
