#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests labelled "smb" against real Samba hosts in a private network namespace.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
"$top/scripts/smb-lab.sh" run -- \
  ctest --test-dir "$build" --label-regex '^smb$' --output-on-failure --timeout 300
