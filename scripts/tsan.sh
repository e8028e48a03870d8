#!/usr/bin/env bash
# Runs chosen test programs under ThreadSanitizer: builds them in build-tsan
# (-fsanitize=thread at -O1, no AddressSanitizer; the test programs' own code
# instrumented too, so that races of the tests show), preloads the shim built
# from scripts/tsan/*.cpp (the system's Qt is not instrumented: the shim tells
# the sanitizer about Qt's locks, threads, signals, events and shared data -
# the order Qt really gives, and no more - and leaves Qt's own machinery
# unchecked while still checking what Qt does for the program) and leaves out
# the few reports named in scripts/tsan/suppressions.txt.
# Fails when a program fails or a race is reported; the reports are in
# build-tsan/tsan-<program>.log (tsan-<program>-<run>.log with -r).
#
# --probe first runs scripts/tsan/probe: races written on purpose, with
# Qt's posts, signals and events between or not, that the shim must leave
# visible, and hand-overs that Qt really orders, which it must not report.
# It fails when a case gives what it should not.
#
# Usage: scripts/tsan.sh [--probe] [-r <runs>] [test_<area> ...] [-- GoogleTest arguments]
#        -r runs each program that many times.
#        ZELVARO_TSAN_JOBS=<n> sets the build's jobs (default: the cores, at most 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 [--probe] [-r <runs>] [test_<area> ...] [-- GoogleTest arguments]"
programs=()
probe=false
runs=1
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    --probe) probe=true ;;
    -r)
      runs=${2:-}
      shift
      ;;
    *) programs+=("$1") ;;
  esac
  shift
done
[ $# -gt 0 ] && shift
if { [ ${#programs[@]} -eq 0 ] && ! $probe; } || ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$usage" >&2
  exit 2
fi
build="$root/build-tsan"
cores=$(nproc)
jobs=${ZELVARO_TSAN_JOBS:-$((cores < 4 ? cores : 4))}
. "$root/scripts/ccache-size.sh"
if [ ${#programs[@]} -gt 0 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
      -DZELVARO_TEST_CXX_FLAGS="-O1" -DZELVARO_SANITIZE=OFF -DZELVARO_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --parallel "$jobs" --target "${programs[@]}"
fi
mkdir -p "$build"

shim="$build/libqt_sync_shim.so"
shim_sources=("$root"/scripts/tsan/*.cpp)
if [ ! -f "$shim" ] || [ -n "$(find "$root/scripts/tsan" -maxdepth 1 -newer "$shim" -name '*.[ch]*')" ]; then
  # Not instrumented itself: it only annotates, through the sanitizer's
  # run-time already in the program.
  g++ -std=c++17 -shared -fPIC -O1 -Wall -Wextra "${shim_sources[@]}" -o "$shim" \
    $(pkg-config --cflags --libs Qt5Core) -ldl
fi
tsan_options="halt_on_error=0 suppressions=$root/scripts/tsan/suppressions.txt"

status=0
if $probe; then
  probe_dir="$build/probe"
  probe_exe="$probe_dir/probe"
  probe_source="$root/scripts/tsan/probe/probe.cpp"
  if [ ! -f "$probe_exe" ] || [ "$probe_source" -nt "$probe_exe" ]; then
    mkdir -p "$probe_dir"
    "$(pkg-config --variable=host_bins Qt5Core)/moc" "$probe_source" -o "$probe_dir/probe.moc"
    g++ -std=c++17 -fsanitize=thread -O1 -g -fPIC -Wall -Wextra -I"$probe_dir" "$probe_source" -o "$probe_exe" \
      $(pkg-config --cflags --libs Qt5Core)
  fi
  while read -r name expected; do
    log="$probe_dir/$name.log"
    case_status=0
    env QT_QPA_PLATFORM=offscreen LD_PRELOAD="$shim" TSAN_OPTIONS="$tsan_options exitcode=0" \
      "$probe_exe" "$name" >"$log" 2>&1 || case_status=$?
    races=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
    verdict=ok
    if [ "$case_status" -ne 0 ] || { [ "$expected" = race ] && [ "$races" -eq 0 ]; } ||
      { [ "$expected" = none ] && [ "$races" -ne 0 ]; }; then
      verdict=WRONG
      status=1
    fi
    echo "probe $name: exit $case_status, $races ThreadSanitizer report(s), expected: $expected: $verdict; log: $log"
  done < <("$probe_exe" --list)
fi

for program in "${programs[@]}"; do
  executable=$(find "$build/tests" -type f -name "$program" -perm -u+x | head -1)
  if [ -z "$executable" ]; then
    echo "$program: no such test program" >&2
    exit 2
  fi
  for run in $(seq 1 "$runs"); do
    log="$build/tsan-$program.log"
    [ "$runs" -gt 1 ] && log="$build/tsan-$program-$run.log"
    home=$(mktemp -d)
    mkdir -m 700 "$home/runtime"
    program_status=0
    (cd "$home" && env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
      XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
      LD_PRELOAD="$shim" TSAN_OPTIONS="$tsan_options exitcode=66" \
      "$executable" "$@") >"$log" 2>&1 || program_status=$?
    rm -rf "$home"
    races=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
    echo "$program: exit $program_status, $races ThreadSanitizer report(s); log: $log"
    if [ "$program_status" -ne 0 ] || [ "$races" -ne 0 ]; then
      grep -E -A12 '^WARNING: ThreadSanitizer' "$log" | head -120 || true
      status=1
    fi
  done
done
exit "$status"
