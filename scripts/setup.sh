#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  python3  # the documents' link check (tests/docs/check_links.py)
  help2man  # the manual pages, from each program's --help
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6multimedia6 libgl-dev
  qt6-qpa-plugins libxkbcommon-x11-0 fonts-dejavu-core
  xvfb xauth  # to run the game on a machine without a display: xvfb-run -a
  miniupnpd nftables iproute2  # a real UPnP router for the port-mapping tests, in namespaces only
  # The relay (relay/): Asio and Beast, SQLite, hiredis, OpenSSL's libcrypto (keyed tags of
  # GameIDs in its log); redis-server for its tests (started by the tests on loopback ports,
  # never as a service of its own).
  libboost-dev libboost-system-dev libsqlite3-dev libhiredis-dev libssl-dev redis-server
)
# The relay's benchmark compares it with nginx; only people who run it ask for it.
if [[ "${ZOKDORV_WITH_BENCH:-0}" == 1 ]]; then
  packages+=(nginx)
fi
# Fuzzing needs clang's libFuzzer runtime; only CI and people who fuzz ask for it.
if [[ "${ZOKDORV_WITH_FUZZ:-0}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
# Checking the Debian packages needs the desktop-entry and metadata validators, lintian, and
# debootstrap for the clean Debian root they are installed in.
if [[ "${ZOKDORV_WITH_PACKAGING:-0}" == 1 ]]; then
  packages+=(desktop-file-utils appstream lintian debootstrap)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: please run as root or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
