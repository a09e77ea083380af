#!/usr/bin/env bash
# Builds the fuzz targets (the data-file and message readers, the message interpreter, the readers
# of router and relay replies, the relay's request parser) with clang in build-fuzz/ and runs
# each for a bounded time (FUZZ_SECONDS, default 20) from a fixed seed (FUZZ_SEED, default 1), so that CI runs the same inputs each time. Crashes land
# in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build-fuzz -- -j"$(nproc)"
mkdir -p build-fuzz/crashes
for target in fuzz_configuration fuzz_statistics fuzz_best_results fuzz_messages fuzz_interpreter fuzz_upnp_replies fuzz_relay_request fuzz_relay_replies; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target (${seconds}s)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/$target" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/crashes/$target-" -print_final_stats=1 \
    "$corpus" "fuzz/seeds/$target"
done
