#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds, and runs every test: the unit tests, then each stage of
# scripts/test.d in name order (Samba lab tests, short fuzzing runs, ...).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

"$top/scripts/install-deps.sh"

build=${FENDRAKE_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --label-exclude smb --output-on-failure --parallel "$(nproc)" --timeout 300

for stage in "$top"/scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage")"
  FENDRAKE_BUILD_DIR="$build" bash "$stage"
done
echo "All tests passed."
