#!/usr/bin/env bash
# Checks the game and relay packages: lintian finds nothing above info level; both install on this
# machine, the programs run, and removing them leaves nothing of theirs behind; then the same in a
# clean Debian 12 root (scripts/package-test-root.sh), where a missing dependency would show.
# Needs root; refuses to run where either package is already installed on this machine.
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
root=""
source scripts/package-checks.sh
purge() { dpkg --purge zokdorv zokdorv-relay >/dev/null 2>&1 || true; }
trap purge EXIT

for deb in "$game_deb" "$relay_deb"; do
  printf '%s: %s bytes, installed size %s KiB\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done

# Errors and warnings fail; the info tags that stay are printed. What is so by design carries a
# lintian override with its reason in the package.
lintian_status=0
lintian_out=$(lintian --fail-on error,warning --display-info "$game_deb" "$relay_deb" 2>&1) || lintian_status=$?
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
[[ -z "$lintian_out" ]] || echo "$lintian_out"
[[ $lintian_status -eq 0 ]] || fail "lintian"

dpkg -i "$game_deb" "$relay_deb" >/dev/null || fail "dpkg -i"
check_installed
# Removing keeps the relay's data; purging takes everything.
dpkg -r zokdorv zokdorv-relay >/dev/null || fail "dpkg -r"
check_removed
dpkg --purge zokdorv zokdorv-relay >/dev/null || fail "dpkg --purge"
check_purged "$game_deb" "$relay_deb"
echo "package-test: both packages install, run and remove cleanly on this machine"

bash scripts/package-test-root.sh "$game_deb" "$relay_deb"
