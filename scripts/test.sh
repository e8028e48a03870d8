#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test; then compiles everything
# once more optimised (-O2, the level of a default build) with the benchmarks,
# so that warnings only the optimiser finds fail here first. Warnings are
# errors in both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DZELVARO_SANITIZE=ON -DZELVARO_WERROR=ON -DZELVARO_BUILD_BENCH=OFF
jobs=$(nproc)
cmake --build "$build" --parallel "$jobs"
# Most tests spend their time waiting on threads and events, so twice as many
# run at once as there are cores.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --timeout 300

check="$root/build-check"
cmake -S "$root" -B "$check" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVARO_WERROR=ON \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build "$check" --parallel "$jobs"
