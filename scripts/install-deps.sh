#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian 12 package that building, testing and benchmarking Fendrake needs.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  zlib1g-dev libsmbclient-dev libavahi-client-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  # real peers for tests and benchmarks
  samba smbclient iproute2 iputils-ping util-linux procps psmisc
  zip unzip p7zip-full python3 fping nmap
  # gives the ARP helper its file capability (cmake --install, probe lab, probe bench)
  libcap2-bin
  shared-mime-info
  # announcers of the network tree's tests: WS-Discovery and DNS-SD (mDNS) hosts
  wsdd avahi-daemon
  # the desktop program's widget tests, end-to-end runs and screenshots under Xvfb
  xvfb x11-utils imagemagick xdotool dbus
  # renders the HTML report in the command-line tool's end-to-end test
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
