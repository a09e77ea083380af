#!/usr/bin/env bash
# The whole project (game, relay, simulator, every test, the end-to-end ones included) built in
# build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer, and every test run there.
# -O1 with line tables only keeps the build and the runs short and the reports readable.
# UBSan stops at the first fault (the build adds -fno-sanitize-recover, the options halt_on_error).
# LeakSanitizer is on by default and stays on for the relay, the simulator and the Qt-free tests;
# programs that run Qt turn it off themselves (src/QtLeakCheckOff.cpp).
# Every ASan and LSan report goes to a file of its own in build-sanitize/sanitizer-reports/, and
# any file there fails the step: so a fault in a program a test starts (the relay, the game) counts
# even where the test does not look at how that program ended, as with a leak the relay reports
# when it stops. UBSan reports stay on stderr (this compiler's runtime writes no file for them
# beside ASan), but they end the program at once, which its test sees.
# No test is skipped here. Only the install check (packaging/) is not built: it looks at the
# installed files, not at the code, and runs in the plain build of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DZOKDORV_SANITIZE=ON -DZOKDORV_CORE_ONLY=OFF -DZOKDORV_BENCHMARKS=OFF -DZOKDORV_FUZZ=OFF >/dev/null
cmake --build build-sanitize -- -j"$(nproc)"
reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
if compgen -G "$reports/*" >/dev/null; then
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  echo "sanitize.sh: the sanitizers reported faults (above)" >&2
  status=1
fi
exit "$status"
