#!/usr/bin/env bash
# Makes the README pictures from the game's own windows on the offscreen platform (zokdorv-screenshots):
# a game in progress in both skins, the satellite window beside the main window, the help panel
# the table definition in Croatian, a finished test run, the statistics view and a stored best result,
# direct network play, and Game Server play through a relay on 127.0.0.1.
# Pictures are taken at twice the size, so they stay sharp on dense screens.
# Usage: scripts/screenshots.sh [output folder, default docs]   (BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
out="${1:-docs}"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target zokdorv-screenshots >/dev/null
# The Game Server pictures need a relay: one on a free port of 127.0.0.1, stopped at the end.
relay_pid=""
relay=()
if cmake --build "$build" --target zokdorv-relay >/dev/null 2>&1; then
  store="$(mktemp -d)"
  coproc RELAY { exec "$build/relay/zokdorv-relay" --port 0 --store "$store/relay.sqlite" --log-level warn; }
  relay_pid=$RELAY_PID
  read -r line <&"${RELAY[0]}"
  relay=(--relay "${line##* }")
  trap 'kill "$relay_pid" 2>/dev/null; rm -rf "$store"' EXIT
fi
QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/zokdorv-screenshots" "${relay[@]}" "$out" 2>/dev/null
