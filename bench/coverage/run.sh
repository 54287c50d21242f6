#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Coverage ledger memory: walks shares of 1,000, 10,000 and 100,000 denied folders and prints
# the ledger's bytes against those of a ledger that kept every failure, in the same run.
# Usage: bench/coverage/run.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${FENDRAKE_BUILD_DIR:-$top/build}}
cmake --build "$build" --target fendrake-coverage-bench -j2 >/dev/null
bench=$(find "$build" -name fendrake-coverage-bench -type f -perm -u+x | head -1)
[[ -x "$bench" ]] || { echo "fendrake-coverage-bench not built in $build" >&2; exit 1; }
"$bench" 1000 10000 100000
