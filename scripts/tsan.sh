#!/usr/bin/env bash
# Runs chosen test programs under ThreadSanitizer: builds them in build-tsan
# (-fsanitize=thread at -O1, no AddressSanitizer; the test programs' own code
# instrumented too, so that races of the tests show), preloads the shim built
# from scripts/tsan/*.cpp (the system's Qt is not instrumented: the shim tells
# the sanitizer about Qt's locks, threads, signals, events and shared data, and
# leaves Qt's own machinery unchecked while still checking what Qt does for the
# program) and leaves out the few reports named in scripts/tsan/suppressions.txt.
# Fails when a program fails or a race is reported; the reports are in
# build-tsan/tsan-<program>.log.
#
# Usage: scripts/tsan.sh test_devices [test_vac ...] [-- GoogleTest arguments]
#        ZELVARO_TSAN_JOBS=<n> sets the build's jobs (default: the cores, at most 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  programs+=("$1")
  shift
done
[ $# -gt 0 ] && shift
if [ ${#programs[@]} -eq 0 ]; then
  echo "usage: $0 test_<area> [test_<area> ...] [-- GoogleTest arguments]" >&2
  exit 2
fi
build="$root/build-tsan"
cores=$(nproc)
jobs=${ZELVARO_TSAN_JOBS:-$((cores < 4 ? cores : 4))}
. "$root/scripts/ccache-size.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DZELVARO_TEST_CXX_FLAGS="-O1" -DZELVARO_SANITIZE=OFF -DZELVARO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --parallel "$jobs" --target "${programs[@]}"

shim="$build/libqt_sync_shim.so"
shim_sources=("$root"/scripts/tsan/*.cpp)
if [ ! -f "$shim" ] || [ -n "$(find "$root/scripts/tsan" -newer "$shim" -name '*.[ch]*')" ]; then
  # Not instrumented itself: it only annotates, through the sanitizer's
  # run-time already in the program.
  g++ -std=c++17 -shared -fPIC -O1 -Wall -Wextra "${shim_sources[@]}" -o "$shim" \
    $(pkg-config --cflags --libs Qt5Core) -ldl
fi

status=0
for program in "${programs[@]}"; do
  executable=$(find "$build/tests" -type f -name "$program" -perm -u+x | head -1)
  if [ -z "$executable" ]; then
    echo "$program: no such test program" >&2
    exit 2
  fi
  log="$build/tsan-$program.log"
  home=$(mktemp -d)
  mkdir -m 700 "$home/runtime"
  program_status=0
  (cd "$home" && env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    LD_PRELOAD="$shim" \
    TSAN_OPTIONS="halt_on_error=0 exitcode=66 suppressions=$root/scripts/tsan/suppressions.txt" \
    "$executable" "$@") >"$log" 2>&1 || program_status=$?
  rm -rf "$home"
  races=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  echo "$program: exit $program_status, $races ThreadSanitizer report(s); log: $log"
  if [ "$program_status" -ne 0 ] || [ "$races" -ne 0 ]; then
    grep -E -A12 '^WARNING: ThreadSanitizer' "$log" | head -120 || true
    status=1
  fi
done
exit "$status"
