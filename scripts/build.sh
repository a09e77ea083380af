#!/usr/bin/env bash
# Configures and builds everything (the game, the simulator, tests and benchmarks) in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build/build.ninja ]] || grep -q '^ZOKDORV_CORE_ONLY:BOOL=ON' build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOKDORV_CORE_ONLY=OFF >/dev/null
fi
cmake --build build -- -j"$(nproc)"
