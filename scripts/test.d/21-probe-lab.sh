#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests labelled "probe-lab": host checks on a LAN segment with more addresses than the
# kernel's neighbour table holds (two private network namespaces, scripts/probe-lab.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
"$top/scripts/probe-lab.sh" run -p 21 -n 128 -- \
  ctest --test-dir "$build" --label-regex '^probe-lab$' --output-on-failure --timeout 300
