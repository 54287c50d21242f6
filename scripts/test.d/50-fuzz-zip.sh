#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A short libFuzzer session over the ZIP reader (clang, ASan + UBSan): about 60 seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}-fuzz
seconds=${FENDRAKE_FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFENDRAKE_FUZZ=ON -DFENDRAKE_BUILD_TESTS=OFF -DFENDRAKE_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target fuzz_zip --parallel "$(nproc)"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
bash "$top/fuzz/zip/make-seeds.sh" "$corpus/seeds"
mkdir -p "$corpus/work"
cd "$corpus"
"$build/fuzz/zip/fuzz_zip" -dict="$top/fuzz/zip/zip.dict" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$corpus/work" "$corpus/seeds"
