#!/usr/bin/env bash
# Builds the Debian packages of the game and the relay into build/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf build/packages
# File dates from the last commit, so that the same sources give the same package.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
(cd build && cpack -G DEB >/dev/null)
ls -l build/packages/*.deb
