#!/usr/bin/env bash
# Installs the game and relay packages on this machine, checks what they installed, runs the
# programs, and removes them again, checking that nothing of theirs is left behind.
# Needs root; refuses to run where either package is already installed.
set -euo pipefail
cd "$(dirname "$0")/.."
ZOKDORV_WITH_PACKAGING=1 bash scripts/setup.sh
[[ $(id -u) -eq 0 ]] || { echo "package-test: needs root (it installs the packages)" >&2; exit 1; }
for p in zokdorv zokdorv-relay; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    echo "package-test: $p is installed on this machine already; not touching it" >&2
    exit 1
  fi
done
bash scripts/package.sh >/dev/null
game_deb=$(ls build/packages/zokdorv_*.deb)
relay_deb=$(ls build/packages/zokdorv-relay_*.deb)

fail() { echo "package-test: FAILED: $*" >&2; exit 1; }
purge() { dpkg --purge zokdorv zokdorv-relay >/dev/null 2>&1 || true; }
trap purge EXIT

for deb in "$game_deb" "$relay_deb"; do
  printf '%s: %s bytes, installed size %s KiB\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
# What we must find gone again afterwards: every file the packages carry.
ours=$( (dpkg-deb -c "$game_deb"; dpkg-deb -c "$relay_deb") | awk '{print substr($6, 2)}' | grep -v '/$')

dpkg -i "$game_deb" "$relay_deb" >/dev/null || fail "dpkg -i"
version=$(dpkg-query -W -f='${Version}' zokdorv)
[[ "$(zokdorv --version)" == "zokdorv ${version%-*}" ]] || fail "zokdorv --version: $(zokdorv --version), package $version"
[[ "$(zokdorv-relay --version)" == *"${version%-*}"* ]] || fail "zokdorv-relay --version: $(zokdorv-relay --version)"
zokdorv-sim --games 10 --variant 53 --seed 1 >/dev/null || fail "zokdorv-sim"
zokdorv-relay --help >/dev/null || fail "zokdorv-relay --help"
desktop-file-validate /usr/share/applications/org.zokdorv.ZokDorv.desktop || fail "desktop entry"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.zokdorv.ZokDorv.metainfo.xml >/dev/null ||
  { appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.zokdorv.ZokDorv.metainfo.xml; fail "metainfo"; }
[[ -f /usr/share/icons/hicolor/scalable/apps/org.zokdorv.ZokDorv.svg ]] || fail "icon"
[[ -f /usr/share/zokdorv/manual/manual-en.html ]] || fail "manual"
[[ -f /usr/lib/systemd/system/zokdorv-relay.service || -f /lib/systemd/system/zokdorv-relay.service ]] || fail "unit"
getent passwd zokdorv-relay >/dev/null || fail "no system user"
[[ "$(stat -c %U /var/lib/zokdorv-relay)" == zokdorv-relay ]] || fail "data folder owner"
if compgen -G '/etc/systemd/system/*.wants/zokdorv-relay.service' >/dev/null; then fail "service enabled on install"; fi

# Removing keeps the relay's data; purging takes everything.
dpkg -r zokdorv zokdorv-relay >/dev/null || fail "dpkg -r"
[[ -d /var/lib/zokdorv-relay ]] || fail "remove deleted the relay's data"
dpkg --purge zokdorv zokdorv-relay >/dev/null || fail "dpkg --purge"
left=""
for f in $ours; do [[ -e "$f" || -L "$f" ]] && left+=" $f"; done
[[ -z "$left" ]] || fail "left behind:$left"
[[ ! -e /var/lib/zokdorv-relay ]] || fail "relay data folder left after purge"
! getent passwd zokdorv-relay >/dev/null || fail "system user left after purge"
echo "package-test: both packages install, run and remove cleanly"
