#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests labelled "netlab": the network tree's providers against announcing hosts (nmbd,
# wsdd, avahi-daemon) in namespaces of their own, then a search of the computers found.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
"$top/scripts/net-lab.sh" run -- \
  ctest --test-dir "$build" --label-regex '^netlab$' --output-on-failure --timeout 200
