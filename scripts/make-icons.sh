#!/usr/bin/env bash
# Remakes packaging/icons/NxN/apps/*.png from the program's own window icon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
cmake --build build --target zokdorv-icon-export
QT_QPA_PLATFORM=offscreen build/packaging/zokdorv-icon-export packaging/icons org.zokdorv.ZokDorv
