#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pictures of the network tree from a real run: starts the announcing hosts of
# scripts/net-lab.sh (NetBIOS, WS-Discovery and DNS-SD), runs `fendrake` under Xvfb in the
# client's namespace with a search options file that names three of the computers, expands
# the whole tree from the keyboard and saves
#   docs/screenshots/tree-window.png     the window with the tree expanded
#   docs/screenshots/tree.png            the tree alone, at twice its size
# Needs root (the namespaces) and a build with fendrake (FENDRAKE_BUILD_DIR, default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
[ "$(id -u)" -eq 0 ] || { echo "tree-shots.sh: run it as root" >&2; exit 1; }
[ -x "$build/src/app/fendrake" ] || { echo "tree-shots.sh: build fendrake first ($build)" >&2; exit 1; }
for tool in Xvfb import convert xdotool xwininfo smbclient; do
  command -v "$tool" >/dev/null || { echo "tree-shots.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

inner() {
  set -euo pipefail
  work=$(mktemp -d)
  trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work"
  mkdir -p "$XDG_CONFIG_HOME/Veltrask" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '[Performance]\nLogLevel=0\n' >"$XDG_CONFIG_HOME/Veltrask/Fendrake.ini"
  # NB1 (announced all three ways), WSHOST and avhost; a workgroup whose every computer is named
  # comes up ticked too.
  python3 "$SHOT_TOP/tests/cli/write_so.py" "$XDG_CONFIG_HOME/Veltrask/default.so" 'FileName=*-marker.txt' \
    'ComputersList=NB1,WSHOST,avhost'

  # The browse lists fill about 30 s after nmbd starts; the program reads them once at start.
  for _ in $(seq 90); do
    list=$(smbclient -N -m NT1 --option='client min protocol=NT1' -L //10.77.0.11 2>/dev/null || true)
    grep -q ALPHAGRP <<<"$list" && grep -q BETAGRP <<<"$list" && break
    sleep 1
  done

  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "tree-shots.sh: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

  window_id() { xdotool search --onlyvisible --name '^Fendrake' 2>/dev/null | head -n1; }
  "$SHOT_APP" >"$work/app.log" 2>&1 &
  local app=$!
  for _ in $(seq 100); do [ -n "$(window_id)" ] && break; sleep 0.1; done
  [ -n "$(window_id)" ] || { echo "tree-shots.sh: the window did not appear" >&2; cat "$work/app.log" >&2; return 1; }
  local win
  win=$(window_id)
  # The program shows its window maximised; without a window manager that takes a move and a
  # resize (it stays 1024 x 768, centred).
  xdotool windowmove "$win" 0 0 windowsize "$win" 1280 1024
  # The expand-all after loading the options file reads every level (a few seconds for
  # WS-Discovery) and collapses the tree again.
  sleep 8
  # "Entire Network" is the tree's first row, below the form's two radio buttons.
  xdotool mousemove --window "$win" 110 107 click 1
  sleep 0.5
  # "*" expands every item below the current one that has children.
  for _ in 1 2 3; do xdotool key --window "$win" asterisk; sleep 1.5; done
  import -window "$win" "$SHOT_OUT/tree-window.png"
  echo "saved $SHOT_OUT/tree-window.png"
  convert "$SHOT_OUT/tree-window.png" -crop "${SHOT_TREE_GEOMETRY}" +repage -scale 200% "$SHOT_OUT/tree.png"
  echo "saved $SHOT_OUT/tree.png"
  kill "$app"; wait "$app" 2>/dev/null || true
}
export -f inner
mkdir -p "$top/docs/screenshots"
export SHOT_TOP="$top" SHOT_OUT="$top/docs/screenshots" SHOT_APP="$build/src/app/fendrake"
export SHOT_TREE_GEOMETRY=${SHOT_TREE_GEOMETRY:-220x360+0+90}
"$top/scripts/net-lab.sh" run -- bash -c inner
