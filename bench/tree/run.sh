#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The network tree against 50 announced computers in network namespaces scripts/net-lab.sh
# makes: 2 NetBIOS servers (nmbd, two workgroups; one of them also announced by wsdd and
# avahi-daemon), 25 hosts announced by wsdd only (WS-Discovery; one of them over IPv6 only) and
# 23 by avahi-daemon only (DNS-SD): 52 computer items in the tree. Prints, per round, the time from expanding "Entire
# Network" to every computer shown and the longest stall of the window's event loop (5 ms
# timer probe), for the tree widget and for the same reads done on the window's thread one
# after the other; ratio = that time / the tree's time. Goal: no stall over 50 ms.
#
# usage: bench/tree/run.sh [BUILD_DIR] [ROUNDS]   (as root; builds fendrake-tree-bench first)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
rounds=${2:-3}
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }
cmake --build "$build" --target fendrake-tree-bench fendrake-smbhelper -j2 >/dev/null ||
  { echo "build failed: cmake --build $build --target fendrake-tree-bench" >&2; exit 1; }
bench=$(find "$build" -name fendrake-tree-bench -type f -perm -u+x | head -1)
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# The lab's own 5 hosts and 45 more.
FENDRAKE_NETLAB_MANY=45 "$top/scripts/net-lab.sh" run -- \
  env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$bench" 52 "$rounds"
