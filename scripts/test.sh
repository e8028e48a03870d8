#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks too) with
# AddressSanitizer and UndefinedBehaviorSanitizer at -O2, the optimisation of
# a default build, so that warnings only the optimiser finds fail here first,
# and runs every test. Warnings are errors. Then every fuzz target replays its
# seeds and regression inputs in a clang build of the libraries they read with
# (ZELVARO_FUZZ_SECONDS > 0 fuzzes each target that long too; "skip" leaves
# the fuzz build out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O2 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O2 -g1" \
  -DZELVARO_SANITIZE=ON -DZELVARO_WERROR=ON -DZELVARO_BUILD_BENCH=ON
jobs=$(nproc)
cmake --build "$build" --parallel "$jobs"
# Most tests spend their time waiting on threads and events, so twice as many
# run at once as there are cores.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --timeout 300

# The fuzz targets replay their seeds and regression inputs (ZELVARO_FUZZ_SECONDS
# fuzzes each target that long as well; "skip" leaves them out).
fuzz_seconds=${ZELVARO_FUZZ_SECONDS:-0}
if [ "$fuzz_seconds" != skip ]; then
  "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
