#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SMB benchmarks against smbclient, in the same lab and the same run:
#   (a) recursive listing of a share of 50,000 files
#   (b) reading every file of a ~500 MB tree
# each both through the SMB file system alone and through the folder walker of a search
# (a: mask "*", b: a text that no file holds, so every byte is read and scanned)
# plus the resident memory of one idle helper process; then (a) and (b) again, smbclient and
# the walker alike, through fendrake-delay-relay, which holds every byte back 1 ms each way
# (FENDRAKE_BENCH_DELAY_US), as a LAN or VPN would. The walker runs with read-ahead and without
# it ("plain"); each walker line gives the main process's peak RSS and the most helpers at once.
# Usage: bench/smb/run.sh [BUILD_DIR]   (builds fendrake-smb-bench there first)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
cmake --build "$build" --target fendrake-smb-bench fendrake-walk-bench fendrake-delay-relay fendrake-smbhelper -j2 >/dev/null
bench=$(find "$build" -name fendrake-smb-bench -type f -perm -u+x | head -1)
walk_bench=$(find "$build" -name fendrake-walk-bench -type f -perm -u+x | head -1)
relay=$(find "$build" -name fendrake-delay-relay -type f -perm -u+x | head -1)
export FENDRAKE_LAB_BENCH=1
exec "$top/scripts/smb-lab.sh" run -- bash "$top/bench/smb/inside-lab.sh" "$bench" "$walk_bench" "$relay"
