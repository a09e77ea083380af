#!/usr/bin/env bash
# Quick start: install what is missing, build, and start the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh >/dev/null
exec build/src/app/zokdorv "$@"
