#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pictures of the desktop program for the README, from real searches: starts the Samba test
# hosts (scripts/smb-lab.sh), runs `fendrake` under Xvfb inside their namespace and saves
#   docs/screenshots/main-idle.png        the window with the demo criteria, before a search
#   docs/screenshots/main-searching.png   the window while a search runs against the hosts
#   docs/screenshots/main-done.png        the window after that search has ended
#   docs/screenshots/main-columns.png     the same window with the column settings dialog open
#   docs/screenshots/main-not-searched.png   the window after a search that could not search
#                                            everything: its end text and the status bar's count
#   docs/screenshots/not-searched-view.png   the "Not searched" view of that search
#   docs/screenshots/main-searched-again.png the window after "Search these again", the causes
#                                            of two of the gaps fixed
# usage: screenshots.sh [main] [coverage]   (both sets by default)
# Needs root (the namespace) and a build with fendrake (FENDRAKE_BUILD_DIR, default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FENDRAKE_BUILD_DIR:-$top/build}
[ "$(id -u)" -eq 0 ] || { echo "screenshots.sh: run it as root" >&2; exit 1; }
[ -x "$build/src/app/fendrake" ] || { echo "screenshots.sh: build fendrake first ($build)" >&2; exit 1; }
for tool in Xvfb import xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

inner() {
  set -euo pipefail
  work=$(mktemp -d)
  trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work"
  mkdir -p "$XDG_CONFIG_HOME/Veltrask" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  cat >"$XDG_CONFIG_HOME/Veltrask/Fendrake.ini" <<INI
[Accounts]
Computers="127.0.0.2,127.0.0.3"
Accounts="$FENDRAKE_LAB_USER,$FENDRAKE_LAB_USER2"
Passwords="$FENDRAKE_LAB_PASSWORD,$FENDRAKE_LAB_PASSWORD2"
[Performance]
LogLevel=0
MaxThreads=5
INI
  # Every file of four hosts (some thousands, nested folders), so that the run lasts a moment.
  python3 "$SHOT_TOP/tests/cli/write_so.py" "$XDG_CONFIG_HOME/Veltrask/default.so" 'FileName=*' \
    'ComputersList=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5' SearchInZip=1 AdvancedOptions=1
  # Xvfb picks a free display number itself and writes it to the file.
  Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "screenshots.sh: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

  window_id() { xdotool search --onlyvisible --name '^Fendrake' 2>/dev/null | head -n1; }
  title() { xdotool getwindowname "$(window_id)" 2>/dev/null || true; }
  wait_window() {
    for _ in $(seq 100); do [ -n "$(window_id)" ] && return 0; sleep 0.1; done
    echo "screenshots.sh: the window did not appear" >&2; cat "$work"/*.log >&2; return 1
  }
  shoot() { import -window "$(window_id)" "$SHOT_OUT/$1"; echo "saved $SHOT_OUT/$1"; }

  case " $SHOT_SETS " in *" main "*) shots_main ;; esac
  case " $SHOT_SETS " in *" coverage "*) shots_coverage ;; esac
}

shots_main() {
  # Idle: the criteria loaded, nothing searched yet.
  "$SHOT_APP" >"$work/idle.log" 2>&1 &
  local app=$!
  wait_window; sleep 1.5
  shoot main-idle.png
  kill "$app"; wait "$app" 2>/dev/null || true

  # During a search, then at its end.
  "$SHOT_APP" --start-search >"$work/run.log" 2>&1 &
  app=$!
  wait_window
  local shot=0
  for _ in $(seq 200); do
    sleep 0.2
    if [ "$(title)" = 'Fendrake - Searching...' ]; then
      shot=$((shot + 1))
      # About a second in: hosts are connected, rows and log lines stream in, the run (some two
      # seconds on the lab) is not over.
      if [ "$shot" -eq 4 ]; then shoot main-searching.png; break; fi
    fi
  done
  [ "$shot" -ge 4 ] || echo "screenshots.sh: the search ended before it could be photographed" >&2
  for _ in $(seq 600); do [ "$(title)" = 'Fendrake' ] && break; sleep 0.2; done
  sleep 1.2
  shoot main-done.png
  # View > Choose Columns... by keyboard; without a window manager the dialog is a window of its
  # own, so the whole screen is taken.
  xdotool windowfocus --sync "$(window_id)" 2>/dev/null || true
  xdotool key --clearmodifiers alt+v; sleep 0.5
  xdotool key Return; sleep 1
  import -window root -crop "$(xwininfo -id "$(window_id)" |
    awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
         END{print w "x" h "+" x "+" y}')" +repage "$SHOT_OUT/main-columns.png"
  echo "saved $SHOT_OUT/main-columns.png"
  kill "$app"; wait "$app" 2>/dev/null || true
}

# A search for invoices that meets what a network has: a folder and a file without permissions,
# a damaged and an encrypted archive, a refused password (bob's is wrong here), an address
# without SMB and a silent one. Then the view of what it could not search, and the same search
# again over those places once the folder and the file are readable.
shots_coverage() {
  local cov="$FENDRAKE_LAB_DIR/127.0.0.2/shares/public/accounts" app
  mkdir -p "$cov/2026-q1" "$cov/2026-q2" "$work/zsrc"
  printf 'invoice total 120.00\n' >"$cov/2026-q1/invoice-0117.txt"
  printf 'invoice total 80.00\n' >"$cov/2026-q2/invoice-0412.txt"
  printf 'invoice total 42.50\n' >"$cov/invoice-0630.txt"
  printf 'invoice total 99.00\n' >"$work/zsrc/invoice-0801.txt"
  (cd "$work/zsrc" && zip -q -P secret "$cov/invoices-locked.zip" invoice-0801.txt)
  { printf 'PK\003\004'; head -c 400 /dev/zero | tr '\0' x; } >"$cov/invoices-2019.zip"
  chmod -R a+rX "$cov"
  chmod 000 "$cov/2026-q2" "$cov/invoice-0630.txt"
  cat >"$XDG_CONFIG_HOME/Veltrask/Fendrake.ini" <<INI
[Accounts]
Computers="127.0.0.2,127.0.0.3"
Accounts="$FENDRAKE_LAB_USER,$FENDRAKE_LAB_USER2"
Passwords="$FENDRAKE_LAB_PASSWORD,not-the-password"
[Performance]
LogLevel=0
MaxThreads=5
INI
  python3 "$SHOT_TOP/tests/cli/write_so.py" "$XDG_CONFIG_HOME/Veltrask/default.so" 'FileName=invoice*.txt' \
    ContainingText=1 ContainingStrings=invoice AdvancedOptions=1 SearchInZip=1 \
    "ComputersList=127.0.0.2,127.0.0.3,$FENDRAKE_LAB_NOSMB,$FENDRAKE_LAB_SILENT"

  "$SHOT_APP" --start-search >"$work/coverage.log" 2>&1 &
  app=$!
  wait_window
  wait_run_end
  shoot main-not-searched.png

  # View > Not Searched...: a click on the menu bar's "View" (its place is fixed), then its key.
  xdotool mousemove --window "$(window_id)" 97 9 click 1
  sleep 0.5
  xdotool key s
  local view=""
  for _ in $(seq 50); do
    view=$(xdotool search --onlyvisible --name '^Not searched$' 2>/dev/null | head -n1) || true
    [ -n "$view" ] && break
    sleep 0.1
  done
  [ -n "$view" ] || { echo "screenshots.sh: the Not searched view did not open" >&2; return 1; }
  sleep 0.8
  import -window "$view" "$SHOT_OUT/not-searched-view.png"
  echo "saved $SHOT_OUT/not-searched-view.png"

  # The folder and the file become readable; the button is the one after the table.
  chmod 755 "$cov/2026-q2"
  chmod 644 "$cov/invoice-0630.txt"
  xdotool key Tab
  sleep 0.2
  xdotool key space
  wait_run_end
  shoot main-searched-again.png
  kill "$app"; wait "$app" 2>/dev/null || true
}

# Waits until the window's title has said "Searching..." and then no longer does.
wait_run_end() {
  for _ in $(seq 100); do [ "$(title)" = 'Fendrake - Searching...' ] && break; sleep 0.1; done
  for _ in $(seq 600); do [ "$(title)" = 'Fendrake' ] && break; sleep 0.2; done
  sleep 1.2
}
export -f inner shots_main shots_coverage wait_run_end
mkdir -p "$top/docs/screenshots"
export SHOT_TOP="$top" SHOT_OUT="$top/docs/screenshots" SHOT_APP="$build/src/app/fendrake" SHOT_SETS="${*:-main coverage}"
"$top/scripts/smb-lab.sh" run -- bash -c inner
