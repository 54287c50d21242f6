#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A LAN segment with many live hosts, in two private network namespaces joined by a veth pair:
# the "client" namespace (where the program under test runs) and the "far" namespace, which
# holds the live addresses as /32 addresses of its end of the pair (so it answers ARP and ping
# for each of them). Every other address of the segment is silent.
#
#   probe-lab.sh run [-p PREFIX] [-n LIVE] [-s SEED] -- COMMAND...
#       makes the segment 10.61.0.0/PREFIX (default 21) with LIVE (default 128) live
#       addresses chosen at random with SEED (default 1), runs COMMAND in the client
#       namespace, and removes both namespaces.
#
# The command sees:
#   FENDRAKE_PROBE_NS        the client namespace (the far one is "$FENDRAKE_PROBE_NS-far")
#   FENDRAKE_PROBE_FIRST     first address of the segment's host range (dotted)
#   FENDRAKE_PROBE_LAST      last address of the host range (the broadcast address excluded)
#   FENDRAKE_PROBE_ONLINE    a file with every address that answers (the live ones and both
#                            ends of the pair), one per line, sorted
#   FENDRAKE_PROBE_DEVICE    the client's end of the pair
#   FENDRAKE_PROBE_CIDR      the segment as ADDRESS/PREFIX
# No packet leaves the two namespaces.
set -euo pipefail

prefix=21 live=128 seed=1
[ "${1:-}" = run ] || { echo "usage: $0 run [-p PREFIX] [-n LIVE] [-s SEED] -- COMMAND..." >&2; exit 2; }
shift
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    -p) prefix=$2; shift 2 ;;
    -n) live=$2; shift 2 ;;
    -s) seed=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || { echo "no command" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }
((prefix >= 16 && prefix <= 24)) || { echo "prefix must be 16..24" >&2; exit 2; }

NS=fendrake-seg-$$
FAR=$NS-far
WORK=$(mktemp -d /tmp/fendrake-seg.XXXXXX)
chmod 755 "$WORK"
cleanup() {
  local ns pids
  for ns in "$NS" "$FAR"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

size=$((1 << (32 - prefix)))
base=$((10 << 24 | 61 << 16))
dotted() { echo "$(($1 >> 24 & 255)).$(($1 >> 16 & 255)).$(($1 >> 8 & 255)).$(($1 & 255))"; }
client=$(dotted $((base + size - 2)))
far=$(dotted $((base + size - 3)))

ip netns add "$NS"
ip netns add "$FAR"
ip -n "$NS" link set lo up
ip -n "$FAR" link set lo up
ip link add fkseg0 netns "$NS" type veth peer name fkseg1 netns "$FAR"
ip -n "$NS" addr add "$client/$prefix" dev fkseg0
ip -n "$FAR" addr add "$far/$prefix" dev fkseg1
python3 - "$base" "$size" "$live" "$seed" "$WORK" <<'PY'
import random, sys
base, size, live, seed, work = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
rng = random.Random(seed)
chosen = sorted(rng.sample(range(1, size - 3), live))
dot = lambda n: "%d.%d.%d.%d" % (n >> 24 & 255, n >> 16 & 255, n >> 8 & 255, n & 255)
with open(work + "/batch", "w") as batch:
    for n in chosen:
        batch.write("addr add %s/32 dev fkseg1\n" % dot(base + n))
with open(work + "/online", "w") as online:
    for n in sorted(chosen + [size - 3, size - 2]):
        online.write(dot(base + n) + "\n")
PY
ip -n "$FAR" -batch "$WORK/batch"
ip -n "$NS" link set fkseg0 up
ip -n "$FAR" link set fkseg1 up

export FENDRAKE_PROBE_NS=$NS
export FENDRAKE_PROBE_FIRST=$(dotted $((base + 1)))
export FENDRAKE_PROBE_LAST=$(dotted $((base + size - 2)))
export FENDRAKE_PROBE_ONLINE=$WORK/online
export FENDRAKE_PROBE_DEVICE=fkseg0
export FENDRAKE_PROBE_CIDR=$(dotted "$base")/$prefix
set +e
ip netns exec "$NS" "$@"
status=$?
set -e
exit $status
