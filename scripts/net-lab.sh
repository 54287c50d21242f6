#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A small LAN of announcing hosts for the network tree, each host in a network namespace of its
# own, joined by veth pairs to a bridge in the client's namespace (10.77.0.0/24, which exists
# only inside these namespaces; multicast stays on the bridge). IPv6 is off except on the
# bridge and on WS6HOST, which have link-local addresses only.
#
#   net-lab.sh run -- COMMAND...   start the LAN, run COMMAND in the client's namespace, tear down
#
# Hosts (each runs smbd with a guest share "files" holding <name>-marker.txt):
#   NB1  10.77.0.11  workgroup ALPHAGRP, nmbd (NetBIOS browsing, SMB1, its group's master);
#                    also announced by wsdd and by avahi-daemon (as "nb1"), as Samba servers are
#   NB2  10.77.0.12  workgroup BETAGRP,  nmbd
#   WSHOST 10.77.0.21  announced by wsdd in workgroup WSGRP
#   WS6HOST 10.77.0.22 announced by wsdd over IPv6 only (ff02::c) in workgroup WS6GRP
#   avhost 10.77.0.31  announced by avahi-daemon as "_smb._tcp"
#   WINS1  10.77.0.41  nmbd as WINS server only (no browsing, no SMB); its second link
#                      10.78.0.1/24 leads to
#   FARPC  10.78.0.5   nmbd registered with WINS1, on a segment of its own that no broadcast
#                      of the client reaches: its name is known only to the WINS server
# The client's namespace runs an avahi-daemon of its own on a private D-Bus system bus
# (DBUS_SYSTEM_BUS_ADDRESS), as a desktop does, and resolves the host names through its own
# /etc/hosts (ip netns exec mounts /etc/netns/<namespace>/hosts).
#
# FENDRAKE_NETLAB_MANY=N adds N announced hosts, half of them (rounded up) by wsdd and the
# others by avahi-daemon (bench/tree).
# The command sees FENDRAKE_NETLAB_DIR and FENDRAKE_NETLAB_STARTED (seconds since the epoch at
# which nmbd started: NetBIOS browse lists fill about 30 s later).
set -euo pipefail

ID=fkn$$
C=$ID-c
MANY=${FENDRAKE_NETLAB_MANY:-0}
log() { printf 'net-lab: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

NAMESPACES=()
PIDS=()

teardown() {
  local ns pids
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for ns in "${NAMESPACES[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$pids" ] && kill $pids 2>/dev/null || true
  done
  sleep 0.3
  for ns in "${NAMESPACES[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "/etc/netns/$C"
  [ -n "${DIR:-}" ] && rm -rf "$DIR"
}

ns_new() {
  ip netns add "$1"
  NAMESPACES+=("$1")
  ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$1" link set lo up
}

# host_ns NAME ADDR: a namespace joined to the bridge, its end of the veth named eth0.
host_ns() {
  local name=$1 addr=$2 ns=$ID-$1
  ns_new "$ns"
  ip link add "v$name" netns "$C" type veth peer name eth0 netns "$ns"
  ip -n "$C" link set "v$name" master br0 up
  ip -n "$ns" addr add "$addr/24" dev eth0
  ip -n "$ns" link set eth0 up
  echo "$addr $name" >>"/etc/netns/$C/hosts"
}

# samba_host NAME ADDR WORKGROUP netbios|plain
samba_host() {
  local name=$1 addr=$2 group=$3 kind=$4 h="$DIR/$1" ns=$ID-$1
  mkdir -p "$h"/{lock,state,cache,pid,private,ncalrpc,log,files}
  echo "found on $name" >"$h/files/$name-marker.txt"
  chmod -R a+rX "$h"
  local netbios="disable netbios = yes
smb ports = 445"
  [ "$kind" = netbios ] && netbios="disable netbios = no
smb ports = 445 139
server min protocol = NT1
local master = yes
preferred master = yes
os level = 65"
  cat >"$h/smb.conf" <<CONF
[global]
netbios name = $name
workgroup = $group
server role = standalone server
interfaces = $addr/24
bind interfaces only = yes
$netbios
lock directory = $h/lock
state directory = $h/state
cache directory = $h/cache
pid directory = $h/pid
private dir = $h/private
ncalrpc dir = $h/ncalrpc
binddns dir = $h/private/bind-dns
usershare path =
log file = $h/log/log.%m
passdb backend = tdbsam:$h/private/passdb.tdb
map to guest = Bad User
guest account = nobody
load printers = no
printing = bsd
printcap name = /dev/null
disable spoolss = yes
[files]
path = $h/files
guest ok = yes
read only = yes
CONF
  ip netns exec "$ns" smbd -F -s "$h/smb.conf" --debug-stdout -d0 >"$h/log/smbd.out" 2>&1 &
  [ "$kind" = netbios ] && ip netns exec "$ns" nmbd -F -s "$h/smb.conf" --debug-stdout -d0 >"$h/log/nmbd.out" 2>&1 &
  return 0
}

# nmbd_host NAME GLOBAL-LINES: nmbd alone in the namespace of NAME, with these further [global] lines.
nmbd_host() {
  local name=$1 h="$DIR/$1"
  mkdir -p "$h"/{lock,state,cache,pid,private,log}
  {
    printf '[global]\nnetbios name = %s\nserver role = standalone server\nbind interfaces only = yes\n' "$name"
    printf 'local master = no\npreferred master = no\ndomain master = no\nos level = 0\n'
    for d in lock state cache pid; do printf '%s directory = %s/%s\n' "$d" "$h" "$d"; done
    printf 'private dir = %s/private\nlog file = %s/log/log.%%m\n' "$h" "$h"
    printf '%s\n' "$2"
  } >"$h/smb.conf"
  ip netns exec "$ID-$name" nmbd -F -s "$h/smb.conf" --debug-stdout -d0 >"$h/log/nmbd.out" 2>&1 &
}

# avahi NS DIR CONF-LINES: an avahi-daemon in the namespace with private /etc/avahi and run folder.
avahi() {
  local ns=$1 d=$2
  mkdir -p "$d/etc/services" "$d/run"
  ip netns exec "$ns" nice -n "${nice_avahi:-0}" unshare -m --propagation private sh -c \
    "mount --bind '$d/etc' /etc/avahi && mount --bind '$d/run' /run/avahi-daemon && \
     exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f /etc/avahi/avahi-daemon.conf" \
    >"$d/avahi.out" 2>&1 &
}

avahi_conf() {
  local d=$1 host=$2 iface=$3 dbus=$4 publish=$5
  mkdir -p "$d/etc/services"
  cat >"$d/etc/avahi-daemon.conf" <<CONF
[server]
host-name=$host
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$iface
enable-dbus=$dbus
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
disable-publishing=$publish
publish-workstation=no
publish-hinfo=no
[reflector]
[rlimits]
CONF
}

# wsdd derives its endpoint from the host name, which all namespaces share; a device is known
# by its endpoint, so each needs one of its own.
wsd_uuid() { printf '6f1c0a52-7e0d-4c55-9a61-%012d' "$1"; }

smb_service() {
  cat >"$1" <<'XML'
<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name replace-wildcards="yes">%h</name>
  <service><type>_smb._tcp</type><port>445</port></service>
</service-group>
XML
}

[ "${1:-}" = run ] && [ "${2:-}" = -- ] || die "usage: net-lab.sh run -- COMMAND..."
shift 2
[ "$(id -u)" -eq 0 ] || die "needs root (network namespaces)"
for t in smbd nmbd wsdd avahi-daemon dbus-daemon; do command -v "$t" >/dev/null || die "missing $t (scripts/install-deps.sh)"; done

DIR=$(mktemp -d "${TMPDIR:-/tmp}/fendrake-netlab.XXXXXX")
chmod 755 "$DIR"
trap teardown EXIT
mkdir -p "/etc/netns/$C" /run/avahi-daemon
printf '127.0.0.1 localhost\n' >"/etc/netns/$C/hosts"

ns_new "$C"
ip -n "$C" link add br0 type bridge mcast_snooping 0
ip netns exec "$C" sysctl -qw net.ipv6.conf.all.disable_ipv6=0 net.ipv6.conf.br0.accept_dad=0 \
  net.ipv6.conf.br0.disable_ipv6=0
ip -n "$C" addr add 10.77.0.1/24 dev br0
ip -n "$C" link set br0 up

# NetBIOS first: its browse lists take the longest to fill.
host_ns NB1 10.77.0.11
host_ns NB2 10.77.0.12
samba_host NB1 10.77.0.11 ALPHAGRP netbios
samba_host NB2 10.77.0.12 BETAGRP netbios
STARTED=$(date +%s)

# The WINS server, and behind it a host only the WINS server knows.
host_ns WINS1 10.77.0.41
ns_new "$ID-FARPC"
ip link add wins1far netns "$ID-WINS1" type veth peer name eth0 netns "$ID-FARPC"
ip -n "$ID-WINS1" addr add 10.78.0.1/24 dev wins1far
ip -n "$ID-WINS1" link set wins1far up
ip -n "$ID-FARPC" addr add 10.78.0.5/24 dev eth0
ip -n "$ID-FARPC" link set eth0 up
nmbd_host WINS1 "workgroup = WINSGRP
interfaces = 10.77.0.41/24 10.78.0.1/24
wins support = yes"
for _ in $(seq 1 50); do ip netns exec "$ID-WINS1" ss -Hlun 'sport = 137' | grep -q . && break; sleep 0.1; done
nmbd_host FARPC "workgroup = FARGRP
interfaces = 10.78.0.5/24
wins server = 10.78.0.1"

host_ns WSHOST 10.77.0.21
samba_host WSHOST 10.77.0.21 WSGRP plain
(ip netns exec "$ID-WSHOST" wsdd -i eth0 -4 -U "$(wsd_uuid 1)" -n WSHOST -w WSGRP >"$DIR/WSHOST/log/wsdd.out" 2>&1 &)

# The IPv6 twin: wsdd answers only on ff02::c, from its link-local address. No duplicate
# address detection, so the address is usable at once.
host_ns WS6HOST 10.77.0.22
ip netns exec "$ID-WS6HOST" sysctl -qw net.ipv6.conf.all.disable_ipv6=0 net.ipv6.conf.eth0.accept_dad=0 \
  net.ipv6.conf.eth0.disable_ipv6=0
samba_host WS6HOST 10.77.0.22 WS6GRP plain
(ip netns exec "$ID-WS6HOST" wsdd -i eth0 -6 -U "$(wsd_uuid 2)" -n WS6HOST -w WS6GRP >"$DIR/WS6HOST/log/wsdd.out" 2>&1 &)

# NB1 announced the two other ways as well: one computer under every provider.
(ip netns exec "$ID-NB1" wsdd -i eth0 -4 -U "$(wsd_uuid 3)" -n NB1 -w ALPHAGRP >"$DIR/NB1/log/wsdd.out" 2>&1 &)
avahi_conf "$DIR/NB1/avahi" nb1 eth0 no no
smb_service "$DIR/NB1/avahi/etc/services/smb.service"
avahi "$ID-NB1" "$DIR/NB1/avahi"

host_ns avhost 10.77.0.31
samba_host avhost 10.77.0.31 WORKGROUP plain
avahi_conf "$DIR/avhost/avahi" avhost eth0 no no
smb_service "$DIR/avhost/avahi/etc/services/smb.service"
avahi "$ID-avhost" "$DIR/avhost/avahi"

# Many announced hosts for the benchmark: wsdd hosts one namespace each; the avahi hosts are
# published by one daemon with static address records. On a LAN these daemons run on other
# machines; here they run at the lowest priority, so that their answers to one probe (two dozen
# Python processes waking at once) do not take the processors from the program measured.
if [ "$MANY" -gt 0 ]; then
  mkdir -p "$DIR/many/avahi/etc/services"
  host_ns MANYAV 10.77.0.250
  for i in $(seq 1 $(((MANY + 1) / 2))); do
    host_ns "ws$i" "10.77.0.$((100 + i))"
    (ip netns exec "$ID-ws$i" nice -n 19 wsdd -i eth0 -4 -U "$(wsd_uuid $((100 + i)))" -n "WS$i" -w BENCHGRP >/dev/null 2>&1 &)
  done
  for i in $(seq 1 $((MANY / 2))); do
    echo "10.77.0.$((160 + i % 90)) av$i.local" >>"$DIR/many/avahi/etc/hosts"
    cat >"$DIR/many/avahi/etc/services/av$i.service" <<XML
<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group><name>av$i</name>
  <service><type>_smb._tcp</type><port>445</port><host-name>av$i.local</host-name></service>
</service-group>
XML
  done
  avahi_conf "$DIR/many/avahi" manyav eth0 no no
  nice_avahi=19 avahi "$ID-MANYAV" "$DIR/many/avahi"
fi

# The client's D-Bus system bus and avahi-daemon.
cat >"$DIR/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$DIR/dbus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
ip netns exec "$C" dbus-daemon --config-file="$DIR/dbus.conf" --nofork --nopidfile >"$DIR/dbus.out" 2>&1 &
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$DIR/dbus.sock"
for _ in $(seq 1 50); do [ -S "$DIR/dbus.sock" ] && break; sleep 0.1; done
avahi_conf "$DIR/client-avahi" fkclient br0 yes yes
avahi "$C" "$DIR/client-avahi"

# Ready when the SMB servers accept and the client's Avahi daemon is on the bus.
for name in NB1 NB2 WSHOST WS6HOST avhost; do
  addr=$(awk -v n="$name" '$2 == n {print $1}' "/etc/netns/$C/hosts")
  for _ in $(seq 1 100); do
    ip netns exec "$C" bash -c "exec 3<>/dev/tcp/$addr/445" 2>/dev/null && break
    sleep 0.1
  done
done
for _ in $(seq 1 50); do
  ip netns exec "$C" dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Avahi 2>/dev/null | grep -q true && break
  sleep 0.1
done

# ... and when the avahi daemons have announced their services (probing their names takes a
# second or two; a browse before that finds nothing).
established() { grep -c 'successfully established' "$1" 2>/dev/null || true; }
for d in avhost NB1; do
  for _ in $(seq 1 100); do [ "$(established "$DIR/$d/avahi/avahi.out")" -ge 1 ] && break; sleep 0.1; done
done
if [ "$MANY" -gt 1 ]; then
  for _ in $(seq 1 200); do [ "$(established "$DIR/many/avahi/avahi.out")" -ge $((MANY / 2)) ] && break; sleep 0.1; done
fi

export FENDRAKE_NETLAB_DIR="$DIR" FENDRAKE_NETLAB_STARTED="$STARTED"
set +e
ip netns exec "$C" "$@"
rc=$?
set -e
exit $rc
