#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real Samba test hosts in a private network namespace.
#
#   smb-lab.sh run -- COMMAND...   start a lab, run COMMAND inside its namespace, tear it down
#   smb-lab.sh start               start a lab that stays up (namespace "fendrake-lab")
#   smb-lab.sh exec -- COMMAND...  run COMMAND inside the lab that "start" left up
#   smb-lab.sh stop                tear that lab down
#
# FENDRAKE_LAB_BENCH=1 adds the benchmark shares (50,000 small files, ~500 MB of larger ones).
#
# The command sees (also written to $FENDRAKE_LAB_DIR/lab.env):
#   FENDRAKE_LAB_DIR        lab folder; the files of share S of host A are in $FENDRAKE_LAB_DIR/A/shares/S
#   FENDRAKE_LAB_NS         name of the network namespace
#   FENDRAKE_LAB_HOSTS      the host addresses, blank separated
#   FENDRAKE_LAB_USER / FENDRAKE_LAB_PASSWORD    account "alice" (shares private, rw, C$ on .2)
#   FENDRAKE_LAB_USER2 / FENDRAKE_LAB_PASSWORD2  account "bob" (share docs on .3)
#   FENDRAKE_LAB_WORKGROUP
#   FENDRAKE_LAB_SHARES_<n> the shares of 127.0.0.<n> as "name:type" (disk, printer), blank separated
#
# Hosts (add one with a host_* function and a line in start_hosts):
#   127.0.0.2 public (guest, read-only; fixtures with DOS bits, odd names, UTF-16 text, ZIP),
#             private (alice; folder "locked" she may not read), rw (alice, writable),
#             data$ (guest), C$ (alice), printer1 (printer)
#   127.0.0.3 docs (bob), tree (guest; nested folders for parallel walks)
#   127.0.0.4 pub4 (guest); with FENDRAKE_LAB_BENCH=1 also benchlist and benchread (guest)
#   127.0.0.5 many (guest; nested folders): a host the search-run tests stop and kill
#             (FENDRAKE_LAB_KILL_HOST, FENDRAKE_LAB_KILL_CONF to start its smbd again)
#   FENDRAKE_LAB_NOSMB   127.0.0.9: answers ping, no SMB server
#   FENDRAKE_LAB_SILENT  10.99.0.1: silent (10.99.0.0/16 is routed into an ifb device, a black hole)
#   FENDRAKE_LAB_QUIET   10.98.0.12: pub (guest), ignores ICMP echo; reachable only on port 445
#             (its smbd runs in namespace "<lab namespace>-q", joined to the lab by a veth pair)
#
# No traffic leaves the namespace: every server binds a loopback address inside it.
set -euo pipefail

LAB_USER=alice
LAB_PASSWORD='Al1ce-Pw'
LAB_USER2=bob
LAB_PASSWORD2='B0b-Pw'
LAB_WORKGROUP=TESTGRP
PERSISTENT_NS=fendrake-lab

log() { printf 'smb-lab: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

# ---------------------------------------------------------------------------------------------
# Namespace and teardown

ns_create() {
  ip netns add "$NS"
  ip -n "$NS" link set lo up
}

ns_add_address() {
  ip -n "$NS" addr add "$1/8" dev lo 2>/dev/null || true
}

# Every process of the namespace dies by its PID (smbd, samba-dcerpcd and rpcd_* outlive
# their parent), then the namespace goes.
ns_destroy() {
  local ns=$1 pids
  ip netns list | grep -qw "$ns-q" && ns_destroy "$ns-q"
  ip netns list | grep -qw "$ns" || return 0
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  [ -n "$pids" ] && kill $pids 2>/dev/null || true
  for _ in $(seq 1 20); do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -z "$pids" ] && break
    sleep 0.1
  done
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  [ -n "$pids" ] && kill -9 $pids 2>/dev/null || true
  sleep 0.1
  ip netns del "$ns" 2>/dev/null || true
}

in_ns() { ip netns exec "$NS" "$@"; }

# ---------------------------------------------------------------------------------------------
# Accounts

ensure_user() {
  local name=$1
  getent passwd "$name" >/dev/null || useradd -M -s /usr/sbin/nologin "$name"
}

# smb_user HOSTDIR NAME PASSWORD
smb_user() {
  printf '%s\n%s\n' "$3" "$3" | smbpasswd -c "$1/smb.conf" -s -a "$2" >/dev/null
}

# ---------------------------------------------------------------------------------------------
# One smbd per host: host_begin writes the global section, share_* append shares,
# host_start runs smbd and waits until it accepts on 445.

host_begin() {
  local addr=$1 name=$2 h="$LAB_DIR/$1"
  mkdir -p "$h"/{lock,state,cache,pid,private,ncalrpc,log,etc,shares}
  chmod 755 "$h" "$h/shares"
  : >"$h/etc/printcap"
  cat >"$h/smb.conf" <<EOF
[global]
netbios name = $name
workgroup = $LAB_WORKGROUP
server role = standalone server
interfaces = $addr/8
bind interfaces only = yes
disable netbios = yes
smb ports = 445
lock directory = $h/lock
state directory = $h/state
cache directory = $h/cache
pid directory = $h/pid
private dir = $h/private
ncalrpc dir = $h/ncalrpc
binddns dir = $h/private/bind-dns
usershare path =
log file = $h/log/log.%m
max log size = 1000
passdb backend = tdbsam:$h/private/passdb.tdb
map to guest = Bad User
guest account = nobody
store dos attributes = yes
load printers = no
printing = bsd
printcap name = $h/etc/printcap
disable spoolss = yes
EOF
  ns_add_address "$addr"
  eval "SHARES_${addr##*.}=''"
}

# share_add ADDR NAME TYPE [smb.conf lines...]; creates the share folder, world-readable.
share_add() {
  local addr=$1 name=$2 type=$3 h="$LAB_DIR/$1"
  shift 3
  mkdir -p "$h/shares/$name"
  chmod 755 "$h/shares/$name"
  {
    printf '\n[%s]\npath = %s\n' "$name" "$h/shares/$name"
    local line
    for line in "$@"; do printf '%s\n' "$line"; done
  } >>"$h/smb.conf"
  local var="SHARES_${addr##*.}"
  eval "$var=\"\${$var:+\${$var} }$name:$type\""
}

share_printer() {
  local addr=$1 name=$2 h="$LAB_DIR/$1"
  printf '%s|Fake printer:\n' "$name" >>"$h/etc/printcap"
  share_add "$addr" "$name" printer 'printable = yes' 'print command = /bin/true %s' \
    'lpq command = /bin/true' 'lprm command = /bin/true' 'guest ok = yes'
}

host_start() {
  local addr=$1 h="$LAB_DIR/$1"
  in_ns smbd -F -s "$h/smb.conf" --debug-stdout -d1 >"$h/log/smbd.out" 2>&1 &
  local i
  for i in $(seq 1 100); do
    if in_ns bash -c "exec 3<>/dev/tcp/$addr/445" 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  cat "$h/log/smbd.out" >&2
  die "smbd on $addr did not start"
}

# smbclient_as ADDR SHARE USER PASSWORD COMMANDS
smbclient_as() {
  in_ns smbclient "//$1/$2" -s "$LAB_DIR/$1/smb.conf" -U "$3%$4" -c "$5" >/dev/null
}

# ---------------------------------------------------------------------------------------------
# Fixture files

# Bytes that are the same on every run, so tests can compare what they read.
write_pattern_file() {
  python3 - "$1" "$2" <<'EOF'
import sys
path, size = sys.argv[1], int(sys.argv[2])
block = bytes((i * 7 + 3) % 251 for i in range(65536))
with open(path, "wb") as f:
    left = size
    while left > 0:
        f.write(block[: min(left, len(block))])
        left -= min(left, len(block))
EOF
}

fill_public() {
  local d=$1
  mkdir -p "$d/sub/deeper" "$d/empty"
  printf 'plain text\n' >"$d/plain.txt"
  printf 'hidden file\n' >"$d/hidden.txt"
  printf 'read-only file\n' >"$d/readonly.txt"
  printf 'archive bit\n' >"$d/archive.txt"
  printf 'system file\n' >"$d/system.txt"
  printf 'hidden folder member\n' >"$d/sub/inner.txt"
  printf 'deep\n' >"$d/sub/deeper/deep.txt"
  printf 'umlauts\n' >"$d/Grüße Ärger ß.txt"
  printf 'cjk\n' >"$d/日本語ファイル.txt"
  printf 'percent\n' >"$d/100% done %41.txt"
  printf 'hash\n' >"$d/a#b c+d;e@f.txt"
  printf 'Hello UTF-16 Welt äöü\r\n' | iconv -f UTF-8 -t UTF-16 >"$d/utf16.txt"
  write_pattern_file "$d/big.bin" $((5 * 1024 * 1024 + 123))
  write_pattern_file "$d/small.bin" 1000
  : >"$d/zero.bin"
  (cd "$d" && zip -q -r archive.zip plain.txt sub)
  python3 - "$d/names.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("ünïcödé.txt", "non-ASCII member\n")
    z.writestr("folder/stored.txt", "stored member\n", compress_type=zipfile.ZIP_STORED)
EOF
  touch -d '2021-03-04 05:06:07 UTC' "$d/plain.txt"
  chown -R "$LAB_USER" "$d"
  chmod -R a+rX "$d"
}

set_public_dos_bits() {
  local addr=$1
  smbclient_as "$addr" public "$LAB_USER" "$LAB_PASSWORD" \
    'setmode hidden.txt +h; setmode readonly.txt +r; setmode archive.txt +a; setmode system.txt +s; setmode sub +h; setmode plain.txt -a'
}

# make_tree DIR FOLDERS FILES_PER_FOLDER: FOLDERS folders in two levels, small files in each.
make_tree() {
  python3 - "$@" <<'EOF'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
top = max(1, int(folders ** 0.5))
for i in range(folders):
    d = os.path.join(root, "d%03d" % (i % top), "e%04d" % i)
    os.makedirs(d, exist_ok=True)
    for j in range(per):
        with open(os.path.join(d, "f%05d.txt" % j), "w") as f:
            f.write("file %d of folder %d\n" % (j, i))
EOF
}

# make_big_tree DIR TOTAL_MB: files from 64 KiB to 32 MiB in a few folders.
make_big_tree() {
  python3 - "$@" <<'EOF'
import os, sys
root, total = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
sizes = [64 << 10, 300 << 10, 1 << 20, 3 << 20, 9 << 20, 32 << 20]
block = bytes((i * 13 + 5) % 253 for i in range(1 << 20))
done, n = 0, 0
while done < total:
    size = sizes[n % len(sizes)]
    d = os.path.join(root, "part%d" % (n % 4))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "blob%04d.bin" % n), "wb") as f:
        left = size
        while left > 0:
            f.write(block[: min(left, len(block))])
            left -= min(left, len(block))
    done += size
    n += 1
EOF
}

# ---------------------------------------------------------------------------------------------
# Hosts

host_h2() {
  local a=127.0.0.2 h="$LAB_DIR/127.0.0.2/shares"
  host_begin $a LABHOST2
  share_add $a public disk 'guest ok = yes' 'read only = yes' "write list = $LAB_USER"
  share_add $a private disk "valid users = $LAB_USER" 'read only = yes'
  share_add $a rw disk "valid users = $LAB_USER" 'read only = no' 'create mask = 0644'
  share_add $a 'data$' disk 'guest ok = yes' 'read only = yes'
  share_add $a 'C$' disk "valid users = $LAB_USER" 'read only = yes'
  share_printer $a printer1
  fill_public "$h/public"
  mkdir -p "$h/private/locked" "$h/private/open"
  printf 'secret\n' >"$h/private/locked/secret.txt"
  printf 'visible\n' >"$h/private/open/visible.txt"
  printf 'top\n' >"$h/private/top.txt"
  chmod -R a+rX "$h/private"
  chmod 000 "$h/private/locked"
  chown "$LAB_USER" "$h/rw"
  printf 'data share\n' >"$h/data\$/readme.txt"
  printf 'admin share\n' >"$h/C\$/boot.ini"
  chmod -R a+rX "$h/data\$" "$h/C\$"
  smb_user "$LAB_DIR/$a" "$LAB_USER" "$LAB_PASSWORD"
}

host_h3() {
  local a=127.0.0.3 h="$LAB_DIR/127.0.0.3/shares"
  host_begin $a LABHOST3
  share_add $a docs disk "valid users = $LAB_USER2" 'read only = yes'
  share_add $a tree disk 'guest ok = yes' 'read only = yes'
  printf 'report\n' >"$h/docs/report.txt"
  make_tree "$h/tree" 60 40
  chmod -R a+rX "$h/docs" "$h/tree"
  smb_user "$LAB_DIR/$a" "$LAB_USER2" "$LAB_PASSWORD2"
}

host_h4() {
  local a=127.0.0.4 h="$LAB_DIR/127.0.0.4/shares"
  host_begin $a LABHOST4
  share_add $a pub4 disk 'guest ok = yes' 'read only = yes'
  printf 'four\n' >"$h/pub4/four.txt"
  if [ "${FENDRAKE_LAB_BENCH:-0}" = 1 ]; then
    share_add $a benchlist disk 'guest ok = yes' 'read only = yes'
    share_add $a benchread disk 'guest ok = yes' 'read only = yes'
    log "creating benchmark trees"
    make_tree "$h/benchlist" 100 500
    make_big_tree "$h/benchread" 500
  fi
  chmod -R a+rX "$h"
}

host_h5() {
  local a=127.0.0.5 h="$LAB_DIR/127.0.0.5/shares"
  host_begin $a LABHOST5
  share_add $a many disk 'guest ok = yes' 'read only = yes'
  make_tree "$h/many" 40 50
  chmod -R a+rX "$h"
}

# Addresses without a file server for the host probe: one that answers ping, one that is
# silent, and a host that ignores ICMP echo but serves SMB.
probe_extras() {
  NOSMB=127.0.0.9
  ns_add_address $NOSMB
  SILENT=10.99.0.1
  ip -n "$NS" link add fkhole type ifb
  ip -n "$NS" link set fkhole up
  ip -n "$NS" route add 10.99.0.0/16 dev fkhole
  host_quiet
}

host_quiet() {
  local a=10.98.0.12 q="$NS-q" h="$LAB_DIR/10.98.0.12"
  QUIET=$a
  host_begin $a LABQUIET
  ip -n "$NS" addr del "$a/8" dev lo
  sed -i "s|^interfaces = .*|interfaces = $a/24|" "$h/smb.conf"
  share_add $a pub disk 'guest ok = yes' 'read only = yes'
  printf 'quiet\n' >"$h/shares/pub/quiet.txt"
  chmod -R a+rX "$h"
  ip netns add "$q"
  ip -n "$q" link set lo up
  ip netns exec "$q" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
  ip -n "$NS" link add fkq0 type veth peer name fkq1 netns "$q"
  ip -n "$NS" addr add 10.98.0.1/24 dev fkq0
  ip -n "$q" addr add $a/24 dev fkq1
  ip -n "$NS" link set fkq0 up
  ip -n "$q" link set fkq1 up
  ip netns exec "$q" smbd -F -s "$h/smb.conf" --debug-stdout -d1 >"$h/log/smbd.out" 2>&1 &
  local i
  for i in $(seq 1 100); do
    if in_ns bash -c "exec 3<>/dev/tcp/$a/445" 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  cat "$h/log/smbd.out" >&2
  die "smbd on $a did not start"
}

start_hosts() {
  host_h2
  host_h3
  host_h4
  host_h5
  HOSTS="127.0.0.2 127.0.0.3 127.0.0.4"
  local a
  for a in $HOSTS; do host_start "$a"; done
  host_start 127.0.0.5
  set_public_dos_bits 127.0.0.2
  probe_extras
}

# ---------------------------------------------------------------------------------------------

write_env() {
  {
    printf 'export FENDRAKE_LAB_DIR=%q\n' "$LAB_DIR"
    printf 'export FENDRAKE_LAB_NS=%q\n' "$NS"
    printf 'export FENDRAKE_LAB_HOSTS=%q\n' "$HOSTS"
    printf 'export FENDRAKE_LAB_USER=%q\n' "$LAB_USER"
    printf 'export FENDRAKE_LAB_PASSWORD=%q\n' "$LAB_PASSWORD"
    printf 'export FENDRAKE_LAB_USER2=%q\n' "$LAB_USER2"
    printf 'export FENDRAKE_LAB_PASSWORD2=%q\n' "$LAB_PASSWORD2"
    printf 'export FENDRAKE_LAB_WORKGROUP=%q\n' "$LAB_WORKGROUP"
    printf 'export FENDRAKE_LAB_KILL_HOST=%q\n' 127.0.0.5
    printf 'export FENDRAKE_LAB_KILL_CONF=%q\n' "$LAB_DIR/127.0.0.5/smb.conf"
    printf 'export FENDRAKE_LAB_NOSMB=%q\n' "$NOSMB"
    printf 'export FENDRAKE_LAB_SILENT=%q\n' "$SILENT"
    printf 'export FENDRAKE_LAB_QUIET=%q\n' "$QUIET"
    local a var
    for a in $HOSTS; do
      var="SHARES_${a##*.}"
      printf 'export FENDRAKE_LAB_SHARES_%s=%q\n' "${a##*.}" "${!var}"
    done
  } >"$LAB_DIR/lab.env"
}

lab_up() {
  [ "$(id -u)" -eq 0 ] || die "needs root (network namespace, smbd, useradd)"
  command -v smbd >/dev/null || die "smbd missing (scripts/install-deps.sh)"
  mkdir -p /run/samba
  ensure_user "$LAB_USER"
  ensure_user "$LAB_USER2"
  ns_create
  start_hosts
  write_env
}

cmd_run() {
  NS="fendrake-lab-$$"
  LAB_DIR=$(mktemp -d /tmp/fendrake-lab.XXXXXX)
  chmod 755 "$LAB_DIR"
  trap 'ns_destroy "$NS"; rm -rf "$LAB_DIR"' EXIT
  trap 'exit 130' INT TERM
  lab_up
  local rc=0
  # shellcheck disable=SC1091
  in_ns bash -c 'source "$1/lab.env"; shift; exec "$@"' lab "$LAB_DIR" "$@" || rc=$?
  return $rc
}

cmd_start() {
  NS=$PERSISTENT_NS
  LAB_DIR=/tmp/fendrake-lab
  ip netns list | grep -qw "$NS" && die "lab already running (smb-lab.sh stop first)"
  rm -rf "$LAB_DIR"
  mkdir -p "$LAB_DIR"
  chmod 755 "$LAB_DIR"
  trap 'ns_destroy "$NS"' ERR INT TERM
  lab_up
  trap - ERR INT TERM
  log "lab up in namespace $NS; environment in $LAB_DIR/lab.env"
}

cmd_exec() {
  NS=$PERSISTENT_NS
  ip netns list | grep -qw "$NS" || die "no lab running (smb-lab.sh start)"
  in_ns bash -c 'source /tmp/fendrake-lab/lab.env; exec "$@"' lab "$@"
}

cmd_stop() {
  ns_destroy "$PERSISTENT_NS"
  rm -rf /tmp/fendrake-lab
}

main() {
  local mode=${1:-}
  shift || true
  [ "${1:-}" = "--" ] && shift
  case "$mode" in
    run) [ $# -gt 0 ] || die "usage: smb-lab.sh run -- COMMAND..."; cmd_run "$@" ;;
    start) cmd_start ;;
    exec) [ $# -gt 0 ] || die "usage: smb-lab.sh exec -- COMMAND..."; cmd_exec "$@" ;;
    stop) cmd_stop ;;
    *) die "usage: smb-lab.sh run|exec -- COMMAND... | start | stop" ;;
  esac
}

main "$@"
