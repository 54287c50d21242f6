#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The parallel-walk stress tests (32 walks of the SMB file system, and 32 folder walkers of a
# search listing and reading at once) built with AddressSanitizer and UndefinedBehaviorSanitizer
# (its own build dir), run inside the Samba lab.
# Usage: bench/smb/stress-sanitize.sh [ROUNDS]   (default 5; build dir $top/build-asan)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_ASAN_BUILD_DIR:-$top/build-asan}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENDRAKE_SANITIZE=ON \
  -DFENDRAKE_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target SmbStressTest SmbLabTest engine_walker_smb_test fendrake-smbhelper -j2
export FENDRAKE_SMB_STRESS_ROUNDS=${1:-5}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$top/scripts/smb-lab.sh" run -- bash -c "'$build/tests/smb/SmbStressTest' && '$build/tests/smb/SmbLabTest' && '$build/tests/engine/engine_walker_smb_test'"
