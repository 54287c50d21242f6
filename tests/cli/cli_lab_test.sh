#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fendrake-cli end to end against the Samba lab (scripts/smb-lab.sh): finds files on two hosts,
# writes an HTML report that a headless Chromium renders with the right rows, moves found files
# off a share without loss, deletes a member from a remote ZIP archive, and exits 0, 1 or 2;
# a search stated by flags finds what its options file finds; --user logs in with a password
# from a file or the environment, a wrong one never as a guest, and the password shows nowhere;
# the coverage ledger names every host, share, folder, file and archive it could not search.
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
share_public="$FENDRAKE_LAB_DIR/127.0.0.2/shares/public"
tag="cli$$"
trap '[ -n "${CLI_LAB_KEEP:-}" ] || rm -rf "$work"; rm -rf "$share_rw/$tag" "$share_public/$tag"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect_eq() { # expect_eq WHAT EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1"; printf '  expected: %s\n  actual:   %s\n' "$2" "$3"; fi
}
so() { python3 "$here/write_so.py" "$@"; }
run_cli() { "$cli" --settings "$work/settings.ini" --no-progress "$@"; }
# A search that walks \\127.0.0.2\private meets the lab's folder "locked", which alice may not
# list: it ends partial, exit status 3.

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
  expect_eq "search exits 3 (partial: the lab's locked folder)" 3 $?
  expect_eq "only the locked folder was not searched" "1 folder not listed" "$(tail -n 1 "$work/find.err" | sed 's/.*rule, //')"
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
  expect_eq "--json exits 3 (partial)" 3 $?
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
  expect_eq "move search exits 3 (partial)" 3 $?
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
  expect_eq "zip search exits 3 (partial)" 3 $?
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

# The same search as an options file, as flags, as flags on top of another file, and as the
# flags that "show" prints for the file: the same matches. (The created column is left out:
# archive members are stamped with the moment of their test.)
case_flags_equal_file() {
  so "$work/crit.so" 'FileName=*.txt/*.zip' ContainingText=1 ContainingStrings=E 'ComputersList=127.0.0.2' \
    AdvancedOptions=1 SearchInZip=1 Attributes=0 SearchSize=1 SizeType=1 Size=1 SizeMeasure=1
  run_cli --log-level 3 search "$work/crit.so" 2>/dev/null | cut -f1-4,6- | sort >"$work/crit.file"
  local n
  n=$(grep -c . "$work/crit.file")
  [ "$n" -ge 3 ] && pass "the options file finds files ($n)" || fail "the options file finds files ($n)"
  run_cli --log-level 3 search --computers 127.0.0.2 --name '*.txt' --name '*.zip' --text E --in-zip \
    --max-size 1KB 2>/dev/null | cut -f1-4,6- | sort >"$work/crit.flags"
  expect_eq "flags print the same matches as the options file" "$(cat "$work/crit.file")" "$(cat "$work/crit.flags")"
  so "$work/other.so" 'FileName=nothing.at.all' ComputersList=127.0.0.9 ContainingText=1 ContainingStrings=zzz
  run_cli --log-level 3 search "$work/other.so" --computers 127.0.0.2 --name '*.txt/*.zip' --text E \
    --in-zip --max-size 1KB 2>/dev/null | cut -f1-4,6- | sort >"$work/crit.over"
  expect_eq "flags on top of another file win" "$(cat "$work/crit.file")" "$(cat "$work/crit.over")"
  local shown
  shown=$("$cli" show "$work/crit.so" | sed -n 's/^As flags: *//p')
  eval "set -- $shown"
  run_cli --log-level 3 search "$@" 2>/dev/null | cut -f1-4,6- | sort >"$work/crit.shown"
  expect_eq "the flags that show prints find the same" "$(cat "$work/crit.file")" "$(cat "$work/crit.shown")"
  run_cli --log-level 3 search --range 127.0.0.2/32 --name '*.txt/*.zip' --text E --in-zip --max-size 1KB \
    --save "$work/saved.so" 2>/dev/null | cut -f1-4,6- | sort >"$work/crit.range"
  expect_eq "the same hosts as a range find the same" "$(cat "$work/crit.file")" "$(cat "$work/crit.range")"
  run_cli --log-level 3 search "$work/saved.so" 2>/dev/null | cut -f1-4,6- | sort >"$work/crit.saved"
  expect_eq "the file --save wrote finds the same" "$(cat "$work/crit.file")" "$(cat "$work/crit.saved")"
}

# --user for one run: the password from a file or FENDRAKE_PASSWORD logs in (the private share
# is read); a wrong one is an error and never a guest login (not even the guest share is
# listed); the password is in no process list, helper environment, log line or report.
case_user_login() {
  local pw=$FENDRAKE_LAB_PASSWORD dir="$work/user"
  mkdir -p "$dir/reports"
  : >"$dir/empty.ini"
  printf '%s\n' "$pw" >"$dir/pw"
  chmod 600 "$dir/pw"
  printf 'wrong-%s\n' "$pw" >"$dir/bad"
  chmod 600 "$dir/bad"
  local ucli=("$cli" --settings "$dir/empty.ini" --no-progress --log-level 0)
  "${ucli[@]}" search --computers 127.0.0.2 --name visible.txt --user "$FENDRAKE_LAB_USER" \
    --password-file "$dir/pw" >"$dir/ok.out" 2>"$dir/ok.err"
  expect_eq "--user with a password file exits 3 (partial)" 3 $?
  expect_eq "--user reads the private share" 'visible.txt	\\127.0.0.2\private\open' "$(cut -f1-2 "$dir/ok.out")"
  FENDRAKE_PASSWORD=$pw "${ucli[@]}" search --computers 127.0.0.2 --name visible.txt \
    --user "$FENDRAKE_LAB_WORKGROUP\\$FENDRAKE_LAB_USER" >"$dir/env.out" 2>"$dir/env.err" </dev/null
  expect_eq "DOMAIN\\NAME with FENDRAKE_PASSWORD logs in" 'visible.txt	\\127.0.0.2\private\open' "$(cut -f1-2 "$dir/env.out")"
  "${ucli[@]}" search --computers 127.0.0.2 --name visible.txt --name plain.txt >"$dir/guest.out" 2>/dev/null
  expect_eq "without --user only the guest share" 'plain.txt' "$(cut -f1 "$dir/guest.out")"

  "${ucli[@]}" search --computers 127.0.0.2 --name visible.txt --name plain.txt --user "$FENDRAKE_LAB_USER" \
    --password-file "$dir/bad" >"$dir/bad.out" 2>"$dir/bad.err"
  expect_eq "a wrong password finds nothing, not even as a guest" "" "$(cat "$dir/bad.out")"
  grep -q 'Failed to connect to host \\\\127.0.0.2' "$dir/bad.err" && pass "a wrong password is an error line" ||
    fail "a wrong password is an error line"
  "${ucli[@]}" search --computers 127.0.0.2 --user "$FENDRAKE_LAB_USER" </dev/null >/dev/null 2>"$dir/nopw.err"
  expect_eq "no password and no terminal exits 1" 1 $?
  grep -q 'no terminal to ask on' "$dir/nopw.err" && pass "no password explained" || fail "no password explained"

  # A slower search (content of every file of two hosts), watched while it runs; without the
  # lab's own variables, which hold the password too.
  env -u FENDRAKE_LAB_PASSWORD -u FENDRAKE_LAB_PASSWORD2 FENDRAKE_PASSWORD="$pw" "${ucli[@]}" search --computers 127.0.0.2,127.0.0.3 --name '*' --text folder --in-zip \
    --user "$FENDRAKE_LAB_USER" --report html:"$dir/reports" >"$dir/slow.out" 2>"$dir/slow.err" &
  local pid=$! i p
  : >"$dir/ps"
  # The tool and its helper processes (other programs on this machine may use the same lab
  # password on their command lines).
  for i in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || break
    for p in "$pid" $(pgrep -P "$pid"); do
      ps -o args= -p "$p" >>"$dir/ps" 2>/dev/null
      tr '\0' ' ' <"/proc/$p/cmdline" >>"$dir/ps" 2>/dev/null
      [ "$p" = "$pid" ] || tr '\0' '\n' <"/proc/$p/environ" >>"$dir/ps" 2>/dev/null
    done
    sleep 0.02
  done
  wait "$pid"
  expect_eq "watched search exits 3 (partial)" 3 $?
  grep -q fendrake-smbhelper "$dir/ps" && pass "helpers were seen running" || fail "helpers were seen running"
  local leaks
  leaks=$(python3 -c '
import sys
pw = sys.argv[1]
for path in sys.argv[2:]:
    data = open(path, "rb").read()
    if pw.encode("utf-8") in data or pw.encode("utf-16-le") in data:
        print(path)' "$pw" "$dir/ps" "$dir"/*.out "$dir"/*.err "$dir/reports"/*)
  expect_eq "the password is in no process list, environment, log line or report" "" "$leaks"
  ls "$dir/reports"/*.htm >/dev/null 2>&1 && pass "the watched search wrote its report" || fail "the watched search wrote its report"
}

# One run over everything a search can fail on; the ledger names each with the right kind,
# the totals add up, and the run exits 3 (finished, but partial).
case_coverage_ledger() {
  local dir="$work/cov" cov="$share_public/$tag" rw_root="$FENDRAKE_LAB_DIR/127.0.0.2/shares/rw"
  mkdir -p "$dir/zsrc" "$cov/denied" "$cov/open"
  printf 'cov text\n' >"$cov/open/readable.txt"
  printf 'cov text\n' >"$cov/denied/hidden.txt"
  printf 'cov text\n' >"$cov/unreadable.txt"
  printf 'cov text\n' >"$dir/zsrc/secret.txt"
  (cd "$dir/zsrc" && zip -q -P zip-pw "$cov/enc.zip" secret.txt)
  { printf 'PK\003\004'; head -c 500 /dev/urandom; } >"$cov/damaged.zip"
  chmod -R a+rX "$cov"
  chmod 000 "$cov/denied" "$cov/unreadable.txt"
  # The share rw refuses its owner while its folder has no permissions.
  local rw_mode
  rw_mode=$(stat -c %a "$rw_root")
  chmod 000 "$rw_root"
  cat >"$dir/settings.ini" <<INI
[Accounts]
Computers="127.0.0.2,127.0.0.3"
Accounts="$FENDRAKE_LAB_USER,$FENDRAKE_LAB_USER2"
Passwords="$FENDRAKE_LAB_PASSWORD,wrong-password"
INI
  "$cli" --settings "$dir/settings.ini" --no-progress --log-level 3 --json --coverage "$dir/cov.jsonl" search \
    --computers "127.0.0.2,127.0.0.3,127.0.0.4,$FENDRAKE_LAB_NOSMB,$FENDRAKE_LAB_SILENT" --name '*.txt/*.zip' \
    --text cov --in-zip --report html:"$dir" >"$dir/out" 2>"$dir/err"
  expect_eq "a partial run exits 3" 3 $?
  chmod "$rw_mode" "$rw_root"
  local kinds expected
  kinds=$(python3 -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
for r in rows[:-1]:
    print("%s\t%s" % (r["kind"], r["where"].replace(sys.argv[2], "")))' "$dir/cov.jsonl" "$tag\\" | sort)
  expected=$(printf '%s\n' \
    "archive-not-opened	\\\\127.0.0.2\\public\\damaged.zip" \
    "file-not-read	\\\\127.0.0.2\\public\\unreadable.txt" \
    "folder-not-listed	\\\\127.0.0.2\\private\\locked" \
    "folder-not-listed	\\\\127.0.0.2\\public\\denied" \
    "host-no-smb	\\\\$FENDRAKE_LAB_NOSMB" \
    "host-offline	\\\\$FENDRAKE_LAB_SILENT" \
    "login-failed	\\\\127.0.0.3" \
    "member-not-tested	\\\\127.0.0.2\\public\\enc.zip\\secret.txt" \
    "share-denied	\\\\127.0.0.2\\rw" \
    "share-skipped	\\\\127.0.0.2\\C\$" \
    "share-skipped	\\\\127.0.0.2\\data\$" \
    "share-skipped	\\\\127.0.0.2\\printer1" | sort)
  expect_eq "each failure in the ledger with its kind and place" "$expected" "$kinds"
  expect_eq "reasons: encrypted member, refused login, denied file and share" "4" "$(python3 -c '
import json, sys
rows = {json.loads(l).get("kind"): json.loads(l) for l in open(sys.argv[1], encoding="utf-8")}
ok = "encrypted" in rows["member-not-tested"]["reason"]
ok += rows["login-failed"]["error"] == 13
ok += rows["file-not-read"]["error"] == 13
ok += rows["share-denied"]["error"] == 13
print(ok)' "$dir/cov.jsonl")"
  expect_eq "totals: hosts, online, listed, shares searched" "5 4 2 4" "$(python3 -c '
import json, sys
t = json.loads(open(sys.argv[1], encoding="utf-8").read().splitlines()[-1])["totals"]
print(t["hosts"], t["hostsOnline"], t["hostsListed"], t["sharesSearched"])' "$dir/cov.jsonl")"
  expect_eq "--json ends with the same ledger as --coverage" "ok" "$(python3 -c '
import json, sys
last = json.loads(open(sys.argv[1], encoding="utf-8").read().splitlines()[-1])["coverage"]
lines = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8")]
t = lines[-1]["totals"]
same = all(last[k] == t[k] for k in t) and len(last["entries"]) == len(lines) - 1 and last["partial"]
print("ok" if same and t["filesTested"] > 0 and t["bytesRead"] > 0 and t["archivesTested"] >= 1 else "differs")' "$dir/out" "$dir/cov.jsonl")"
  local summary
  summary=$(tail -n 1 "$dir/err")
  expect_eq "summary line on standard error" "not searched: 1 host offline, 1 host without SMB, 1 login failed, 1 share denied, 3 shares skipped by rule, 2 folders not listed, 1 file unreadable, 1 archive not opened, 1 archive member not tested" "${summary#*; }"
  [[ $summary == "Searched 2 hosts, 4 shares, "*" folders, "*" read; "* ]] && pass "summary counts what was searched" ||
    fail "summary counts what was searched: $summary"
  grep -q 'readable.txt' "$dir/out" && pass "the readable files are still found" || fail "the readable files are still found"
  local html
  html=$(ls "$dir"/*.htm | head -n 1)
  expect_eq "the HTML report ends with every entry under \"Not searched\"" "Where	What	Reason
12 ${summary#Searched }" "$(python3 -c 'import sys; sys.stdout.write(open(sys.argv[1], encoding="utf-16").read())' "$html" |
    python3 "$here/report_rows.py" 2 | { read -r head; echo "$head"; echo "$(grep -c .) ${summary#Searched }"; })"
  grep -q "<h3>Not searched</h3><p>$(sed 's/[.[\*^$]/\\&/g' <<<"$summary")" <(iconv -f utf-16 -t utf-8 "$html") &&
    pass "the section starts with the summary line" || fail "the section starts with the summary line"

  # After the causes are fixed the same search finds what it missed.
  chmod 755 "$cov/denied"
  chmod 644 "$cov/unreadable.txt"
  rm -f "$cov/damaged.zip" "$cov/enc.zip"
  "$cli" --settings "$dir/settings.ini" --no-progress --log-level 3 search --computers 127.0.0.2 --name '*.txt' \
    --text cov >"$dir/again.out" 2>"$dir/again.err"
  local code=$?
  expect_eq "fixed, the search finds the files it missed" "$(printf '%s\n' hidden.txt readable.txt unreadable.txt)" \
    "$(cut -f1 "$dir/again.out" | sort)"
  mkdir -p "$dir/complete"
  "$cli" --settings "$dir/settings.ini" --no-progress --log-level 3 search --computers 127.0.0.4 \
    --report html:"$dir/complete" >/dev/null 2>&1
  expect_eq "a complete search exits 0" 0 $?
  local complete
  complete=$(iconv -f utf-16 -t utf-8 "$dir"/complete/*.htm)
  [[ $complete == *four.txt* && $complete != *"Not searched"* ]] && pass "no section when nothing was left out" ||
    fail "no section when nothing was left out"
  # private\locked stays denied (a lab fixture): still partial, for that folder alone.
  expect_eq "only the lab's locked folder is left" "3 not searched: 3 shares skipped by rule, 1 folder not listed" \
    "$code $(tail -n 1 "$dir/again.err" | sed 's/.*; //')"
}

# CLI_LAB_CASES="case_a case_b" runs only those (while working on them).
for c in ${CLI_LAB_CASES:-case_find_and_html_report case_flags_equal_file case_user_login case_coverage_ledger
  case_schedule_runs_once
  case_move_without_loss case_delete_zip_member case_sigint_keeps_results case_bad_input}; do
  "$c"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
