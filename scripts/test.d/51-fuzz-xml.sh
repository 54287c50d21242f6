#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A short libFuzzer run over the XML parser and navigator of the update check.
# Builds in the shared clang fuzz build dir next to the main build dir.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}-fuzz
seconds=${FENDRAKE_FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFENDRAKE_FUZZ=ON -DFENDRAKE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_xml --parallel "$(nproc)"

# The seeds stay untouched; what the run learns goes to a corpus in the build dir.
corpus="$build/corpus-xml"
mkdir -p "$corpus"
"$build/fuzz/update/fuzz_xml" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$top/fuzz/update/xml.dict" -print_final_stats=1 \
  -artifact_prefix="$build/" "$corpus" "$top/fuzz/update/corpus" 2>&1 | tail -n 20
echo "fuzz_xml: no crash in ${seconds} s"
