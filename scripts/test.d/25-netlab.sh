#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests labelled "netlab": the network tree's providers against announcing hosts (nmbd,
# wsdd, avahi-daemon) in namespaces of their own, then a search of the computers found; and
# the providers in a network namespace with nothing in it but its loopback device.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
"$top/scripts/net-lab.sh" run -- \
  ctest --test-dir "$build" --label-regex '^netlab$' --output-on-failure --timeout 200
unshare --net -- sh -c 'ip link set lo up && exec env FENDRAKE_NET_EMPTY=1 "$@"' sh \
  ctest --test-dir "$build" --label-regex '^netlab$' --tests-regex '^NetAbsent\.' --output-on-failure --timeout 100
