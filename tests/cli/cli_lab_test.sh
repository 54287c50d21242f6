#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fendrake-cli end to end against the Samba lab (scripts/smb-lab.sh): finds files on two hosts,
# writes an HTML report that a headless Chromium renders with the right rows, moves found files
# off a share without loss, deletes a member from a remote ZIP archive, and exits 0, 1 or 2.
#
# usage: cli_lab_test.sh PATH-TO-fendrake-cli   (inside the lab's namespace)
set -uo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${FENDRAKE_LAB_DIR:-}" ]; then
  echo "needs the Samba lab (scripts/smb-lab.sh)"
  exit 77
fi

work=$(mktemp -d)
share_rw="$FENDRAKE_LAB_DIR/127.0.0.2/shares/rw"
tag="cli$$"
trap 'rm -rf "$work" "$share_rw/$tag"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect_eq() { # expect_eq WHAT EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1"; printf '  expected: %s\n  actual:   %s\n' "$2" "$3"; fi
}
so() { python3 "$here/write_so.py" "$@"; }
run_cli() { "$cli" --settings "$work/settings.ini" --no-progress "$@"; }

# Chromium renders the report; the DOM it built gives the table rows.
rendered_rows() {
  local profile
  profile=$(mktemp -d)
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --dump-dom "file://$1" 2>/dev/null | python3 "$here/report_rows.py"
  rm -rf "$profile"
}

cat >"$work/settings.ini" <<INI
[Accounts]
Computers="127.0.0.2,127.0.0.3"
Accounts="$FENDRAKE_LAB_USER,$FENDRAKE_LAB_USER2"
Passwords="$FENDRAKE_LAB_PASSWORD,$FENDRAKE_LAB_PASSWORD2"
INI
mkdir -p "$share_rw/$tag"

case_find_and_html_report() {
  mkdir -p "$work/reports"
  so "$work/find.so" 'FileName=plain.txt/report.txt/visible.txt' 'ComputersList=127.0.0.2,127.0.0.3' \
    AfterSearchResults=1 AfterSearchFormat=2 "AfterSearchResultsDir=$work/reports"
  run_cli --log-level 3 search "$work/find.so" >"$work/find.out" 2>"$work/find.err"
  expect_eq "search exits 0" 0 $?
  local expected actual
  expected=$(printf '%s\n' 'plain.txt	\\127.0.0.2\public	11' 'report.txt	\\127.0.0.3\docs	7' \
    'visible.txt	\\127.0.0.2\private\open	8' | sort)
  actual=$(cut -f1-3 "$work/find.out" | sort)
  expect_eq "matches on both hosts, printed as tab-separated columns" "$expected" "$actual"
  local reports
  reports=$(ls "$work/reports"/*.htm 2>/dev/null)
  expect_eq "one HTML report" 1 "$(printf '%s' "$reports" | grep -c .)"
  grep -q "Search results saved in $reports" "$work/find.err" && pass "report path printed" || fail "report path printed"
  [ -n "$reports" ] || return
  local rows
  rows=$(rendered_rows "$reports")
  expect_eq "rendered header row" 'Name	Location	Size(KB)	Type	Created	Changed	Attributes' "$(head -n1 <<<"$rows")"
  expect_eq "rendered rows are the matches" "$expected" "$(tail -n +2 <<<"$rows" | cut -f1-3 | sort)"

  so "$work/json.so" 'FileName=plain.txt/report.txt/visible.txt' 'ComputersList=127.0.0.2,127.0.0.3'
  run_cli --json --log-level 3 search "$work/json.so" >"$work/json.out" 2>/dev/null
  expect_eq "--json exits 0" 0 $?
  expect_eq "--json prints one object per match" "$expected" "$(python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    print("%s\t%s\t%d" % (o["name"], o["location"], o["size"]))' "$work/json.out" | sort)"
}

case_move_without_loss() {
  local src="$share_rw/$tag/move"
  mkdir -p "$src/sub" "$work/orig" "$work/moved"
  head -c 300000 /dev/urandom >"$src/m1.mvx"
  head -c 70001 /dev/urandom >"$src/sub/m2.mvx"
  : >"$src/m3.mvx"
  cp "$src/m1.mvx" "$src/sub/m2.mvx" "$src/m3.mvx" "$work/orig/"
  chown -R "$FENDRAKE_LAB_USER" "$share_rw/$tag"
  so "$work/move.so" 'FileName=*.mvx' ComputersList=127.0.0.2 AfterSearchAction=2 "AfterSearchFilesDir=$work/moved"
  run_cli --log-level 2 search "$work/move.so" >"$work/move.out" 2>"$work/move.err"
  expect_eq "move search exits 0" 0 $?
  expect_eq "three files found" 3 "$(grep -c . "$work/move.out")"
  local f ok=1
  for f in m1.mvx m2.mvx m3.mvx; do
    cmp -s "$work/orig/$f" "$work/moved/$f" || { ok=0; echo "  $f differs or is missing"; }
  done
  [ $ok = 1 ] && pass "moved files are byte for byte the originals" || fail "moved files are byte for byte the originals"
  [ -z "$(find "$src" -name '*.mvx')" ] && pass "sources removed from the share" || fail "sources removed from the share"
}

case_delete_zip_member() {
  local zdir="$work/zipsrc"
  mkdir -p "$zdir/inner"
  printf 'keep me\n' >"$zdir/keep.txt"
  printf 'delete me\n' >"$zdir/gone.zdel"
  head -c 50000 /dev/urandom >"$zdir/inner/data.bin"
  (cd "$zdir" && zip -q -r "$share_rw/$tag/box.zip" keep.txt gone.zdel inner)
  chown -R "$FENDRAKE_LAB_USER" "$share_rw/$tag"
  so "$work/zip.so" 'FileName=*.zdel' ComputersList=127.0.0.2 AdvancedOptions=1 SearchInZip=1 AfterSearchAction=3
  run_cli --log-level 2 search "$work/zip.so" >"$work/zip.out" 2>"$work/zip.err"
  expect_eq "zip search exits 0" 0 $?
  expect_eq "the member is found" "gone.zdel	\\\\127.0.0.2\\rw\\$tag\\box.zip" "$(cut -f1-2 "$work/zip.out")"
  smbclient "//127.0.0.2/rw" -s "$FENDRAKE_LAB_DIR/127.0.0.2/smb.conf" \
    -U "$FENDRAKE_LAB_USER%$FENDRAKE_LAB_PASSWORD" -c "get $tag/box.zip $work/fetched.zip" >/dev/null 2>&1
  unzip -tq "$work/fetched.zip" >/dev/null 2>&1 && pass "fetched archive passes unzip -t" || fail "fetched archive passes unzip -t"
  expect_eq "only the member is gone" "$(printf '%s\n' inner/ inner/data.bin keep.txt)" \
    "$(unzip -Z1 "$work/fetched.zip" 2>/dev/null | sort)"
  unzip -p "$work/fetched.zip" inner/data.bin | cmp -s - "$zdir/inner/data.bin" && pass "other members intact" ||
    fail "other members intact"
}

case_sigint_keeps_results() {
  mkdir -p "$work/stopped"
  so "$work/slow.so" 'FileName=*.txt' ContainingText=1 ContainingStrings=folder \
    "ComputersList=127.0.0.3,$FENDRAKE_LAB_KILL_HOST" AfterSearchResults=1 AfterSearchFormat=2 \
    "AfterSearchResultsDir=$work/stopped"
  "$cli" --settings "$work/settings.ini" --no-progress --log-level 3 search "$work/slow.so" \
    >"$work/slow.out" 2>"$work/slow.err" &
  local pid=$! i
  for i in $(seq 1 600); do
    [ "$(grep -c . "$work/slow.out" 2>/dev/null)" -ge 5 ] && break
    sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid"
  expect_eq "Ctrl+C exits 2" 2 $?
  local printed report
  printed=$(grep -c . "$work/slow.out")
  report=$(ls "$work/stopped"/*.htm 2>/dev/null | head -n1)
  [ -n "$report" ] && pass "report written after the stop" || { fail "report written after the stop"; return; }
  local rows
  rows=$(python3 -c 'import sys; sys.stdout.write(open(sys.argv[1], encoding="utf-16").read())' "$report" |
    python3 "$here/report_rows.py" | tail -n +2 | grep -c .)
  expect_eq "report holds every printed match" "$printed" "$rows"
  [ "$printed" -lt 4400 ] && pass "run was cut short ($printed of 4400)" || fail "run was cut short"
}

case_bad_input() {
  run_cli search "$work/missing.so" >/dev/null 2>"$work/bad.err"
  expect_eq "missing options file exits 1" 1 $?
  grep -q "does not exist" "$work/bad.err" && pass "missing file explained" || fail "missing file explained"
  so "$work/noreport.so" 'FileName=report.txt' ComputersList=127.0.0.3 AfterSearchResults=1 \
    "AfterSearchResultsDir=$work/no/such/folder"
  run_cli --log-level 3 search "$work/noreport.so" >/dev/null 2>"$work/noreport.err"
  expect_eq "unwritable report folder exits 1" 1 $?
  grep -q "could not be saved" "$work/noreport.err" && pass "report failure explained" || fail "report failure explained"
}

# Two schedulers of one settings store (as the desktop program and fendrake-cli would be): the
# run that falls due starts once, under the lock, and writes its report.
case_schedule_runs_once() {
  local dir="$work/sched"
  mkdir -p "$dir/reports"
  so "$dir/sched.so" 'FileName=report.txt' ComputersList=127.0.0.3 AfterSearchResults=1 AfterSearchFormat=0 \
    "AfterSearchResultsDir=$dir/reports"
  cp "$work/settings.ini" "$dir/settings.ini"
  printf '[Scheduling]\nEnabled=1\nSoFile=%s\nStartDate=%s\nPeriod=0\n' "$dir/sched.so" "$(($(date +%s) + 2))" \
    >>"$dir/settings.ini"
  "$cli" --settings "$dir/settings.ini" --log-level 0 schedule >"$dir/a.out" 2>"$dir/a.err" &
  local a=$!
  "$cli" --settings "$dir/settings.ini" --log-level 0 schedule >"$dir/b.out" 2>"$dir/b.err" &
  local b=$!
  sleep 13
  kill -TERM "$a" "$b"
  wait "$a"
  expect_eq "scheduler A ends with 0 on SIGTERM" 0 $?
  wait "$b"
  expect_eq "scheduler B ends with 0 on SIGTERM" 0 $?
  expect_eq "the due run started once" 1 "$(cat "$dir/a.err" "$dir/b.err" | grep -c 'Scheduled search started on')"
  expect_eq "one report" 1 "$(ls "$dir/reports" | grep -c '\.txt$')"
  grep -q 'another scheduler holds' "$dir/a.err" "$dir/b.err" && pass "the other scheduler says why it waits" ||
    fail "the other scheduler says why it waits"
  local report
  report=$(ls "$dir/reports"/*.txt 2>/dev/null | head -n1)
  # No pipe into "grep -q" here: under pipefail its early exit would fail the writer.
  [ -n "$report" ] && python3 -c 'import sys; sys.exit("report.txt" not in open(sys.argv[1], encoding="utf-16").read())' \
    "$report" && pass "scheduled report lists the match" || fail "scheduled report lists the match"
}

case_find_and_html_report
case_schedule_runs_once
case_move_without_loss
case_delete_zip_member
case_sigint_keeps_results
case_bad_input

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
