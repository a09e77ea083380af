#!/usr/bin/env bash
# The Qt-free core, the simulator and their tests once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build-sanitize/build.ninja ]]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOKDORV_SANITIZE=ON \
    -DZOKDORV_CORE_ONLY=ON -DZOKDORV_BENCHMARKS=OFF >/dev/null
fi
cmake --build build-sanitize -- -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" --timeout 600
