#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job, end to end on a fresh Debian 12 machine: installs what is needed, builds
# Fendrake, starts throwaway Samba hosts with sample files in a private network namespace
# (scripts/smb-lab.sh) and searches them with the criteria of demo/demo.so:
#  - with a display ($DISPLAY set): opens the desktop program `fendrake` with the demo search
#    loaded and running (its own private settings folder); the hosts stay up until the window
#    is closed;
#  - without one: runs the same search with fendrake-cli, prints the matches and the path of
#    the HTML report.
# Then the hosts are torn down. Needs root (apt-get, namespace).
#
# Environment: FENDRAKE_BUILD_DIR (default: build/ in the source tree); FENDRAKE_DEMO_CLI=1
# takes the command-line way even where a display is available.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
out="$build/demo"

[ "$(id -u)" -eq 0 ] || { echo "demo.sh: run it as root (sudo scripts/demo.sh)" >&2; exit 1; }

echo "== Installing packages"
"$top/scripts/install-deps.sh"

gui=0
if [ -n "${DISPLAY:-}" ] && [ -z "${FENDRAKE_DEMO_CLI:-}" ]; then gui=1; fi
targets="fendrake-cli fendrake-smbhelper"
[ "$gui" -eq 1 ] && targets="$targets fendrake"

echo "== Building $targets in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets --parallel "$(nproc)"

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

# The desktop way: a private settings folder with the hosts' accounts and the demo criteria as
# the criteria in force, then the window, searching at once. It runs as the user who asked
# for the demo (their display, their session), inside the hosts' namespace.
inner_gui() {
  set -euo pipefail
  local config="$DEMO_OUT/config" runtime="$DEMO_OUT/run"
  # The demo's report folder is relative: it lands in build/demo/reports, as with the CLI.
  cd "$DEMO_OUT"
  mkdir -p "$config/Veltrask" "$runtime"
  chmod 700 "$runtime"
  cat >"$config/Veltrask/Fendrake.ini" <<INI
[Accounts]
Computers="127.0.0.2,127.0.0.3"
Accounts="$FENDRAKE_LAB_USER,$FENDRAKE_LAB_USER2"
Passwords="$FENDRAKE_LAB_PASSWORD,$FENDRAKE_LAB_PASSWORD2"
INI
  cp "$DEMO_SO" "$config/Veltrask/default.so"
  echo "== Opening Fendrake: it searches \\\\127.0.0.2, \\\\127.0.0.3 and \\\\127.0.0.4 now."
  echo "   Close the window to end the demo (the hosts go with it)."
  local env=(XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$runtime" DISPLAY="$DISPLAY")
  [ -n "${XAUTHORITY:-}" ] && env+=(XAUTHORITY="$XAUTHORITY")
  [ -n "${WAYLAND_DISPLAY:-}" ] && env+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
  if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    chown -R "$SUDO_USER" "$DEMO_OUT"
    local home
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    [ -z "${XAUTHORITY:-}" ] && [ -f "$home/.Xauthority" ] && env+=(XAUTHORITY="$home/.Xauthority")
    runuser -u "$SUDO_USER" -- env HOME="$home" "${env[@]}" "$DEMO_GUI" --start-search
  else
    env "${env[@]}" "$DEMO_GUI" --start-search
  fi
}
export -f inner_gui
export DEMO_OUT="$out" DEMO_CLI="$build/src/cli/fendrake-cli" DEMO_SO="$top/demo/demo.so" \
  DEMO_GUI="$build/src/app/fendrake"

echo "== Starting the Samba demo hosts"
status=0
if [ "$gui" -eq 1 ]; then
  "$top/scripts/smb-lab.sh" run -- bash -c inner_gui || status=$?
  [ "$status" -eq 0 ] || { echo "demo.sh: the desktop program ended with status $status" >&2; exit 1; }
  report=$(ls -t "$out"/reports/*.htm 2>/dev/null | head -n1 || true)
  echo "Demo ended.${report:+ HTML report of the search: $report}"
  exit 0
fi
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
