#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job, end to end on a fresh Debian 12 machine: installs what is needed, builds
# fendrake-cli, starts throwaway Samba hosts with sample files in a private network namespace
# (scripts/smb-lab.sh), runs the search of demo/demo.so against them, prints the matches and
# the path of the HTML report, and tears the hosts down. Needs root (apt-get, namespace).
#
# Environment: FENDRAKE_BUILD_DIR (default: build/ in the source tree).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
out="$build/demo"

[ "$(id -u)" -eq 0 ] || { echo "demo.sh: run it as root (sudo scripts/demo.sh)" >&2; exit 1; }

echo "== Installing packages"
"$top/scripts/install-deps.sh"

echo "== Building fendrake-cli in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fendrake-cli fendrake-smbhelper --parallel "$(nproc)"

rm -rf "$out"
mkdir -p "$out/reports"

# Runs inside the lab's namespace, where the lab's addresses and accounts are known.
inner() {
  set -euo pipefail
  cd "$DEMO_OUT"
  # The stored accounts of the two hosts the demo searches (alice on .2, bob on .3).
  cat >settings.ini <<INI
[Accounts]
Computers="127.0.0.2,127.0.0.3"
Accounts="$FENDRAKE_LAB_USER,$FENDRAKE_LAB_USER2"
Passwords="$FENDRAKE_LAB_PASSWORD,$FENDRAKE_LAB_PASSWORD2"
INI
  echo "== Searching \\\\127.0.0.2, \\\\127.0.0.3 and \\\\127.0.0.4 (also inside ZIP archives) for:"
  echo "   *report*/*plain*/*four*/Grüße*/日本*/hidden*/readonly*"
  printf 'Name\tLocation\tSize(KB)\tType\tCreated\tChanged\tAttributes\n'
  # Exit status 3: the search ended but could not search everything (the lab keeps a folder
  # that alice may not list); the last line says what.
  "$DEMO_CLI" --settings settings.ini --log-level 2 search "$DEMO_SO" || [ $? -eq 3 ]
}
export -f inner
export DEMO_OUT="$out" DEMO_CLI="$build/src/cli/fendrake-cli" DEMO_SO="$top/demo/demo.so"

echo "== Starting the Samba demo hosts"
status=0
"$top/scripts/smb-lab.sh" run -- bash -c inner || status=$?

# The report belongs to whoever asked for the demo, so that it opens in their browser.
[ -n "${SUDO_USER:-}" ] && chown -R "$SUDO_USER" "$out" 2>/dev/null || true
report=$(ls -t "$out"/reports/*.htm 2>/dev/null | head -n1 || true)
echo
if [ "$status" -ne 0 ] || [ -z "$report" ]; then
  echo "demo.sh: the search failed (exit status $status)" >&2
  exit 1
fi
echo "HTML report: $report"
echo "Open it with: xdg-open '$report'"
