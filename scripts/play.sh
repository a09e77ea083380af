#!/usr/bin/env bash
# Quick start: install what is missing, build, and start the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh >/dev/null
if [[ -x build/src/app/zokdorv ]]; then
  exec build/src/app/zokdorv "$@"
fi
echo "The game window is not part of this build yet; here is a short run of the headless simulator:"
exec build/src/app/zokdorv-sim --variant 53 --games 1000
