#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks too) with
# AddressSanitizer and UndefinedBehaviorSanitizer at -O2, the optimisation of
# a default build, so that warnings only the optimiser finds fail here first
# (the test programs unoptimised and not instrumented themselves: they compile
# about three times faster unoptimised and a third faster again without the
# instrumentation, and run as fast, the time being in the product's code,
# which the sanitizers watch whoever calls it; the sanitizers' run-time is
# linked into every program),
# and runs every test, the fuzz targets' replays of their seeds and regression
# inputs among them. Warnings are errors. Then every fuzz target is fuzzed
# for ZELVARO_FUZZ_SECONDS (default 20; 0 skips it) in a clang build that
# compiles only what the targets read with (scripts/fuzz.sh; built beside the
# rest at the lowest priority), the targets side by side on every core; a
# fault fails the command and names the target and the input that shows it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Checked first: a mistyped value should not wait for the whole build.
fuzz_seconds=${ZELVARO_FUZZ_SECONDS:-20}
if ! [[ "$fuzz_seconds" =~ ^[0-9]+$ ]]; then
  echo "ZELVARO_FUZZ_SECONDS must be a whole number of seconds, not '$fuzz_seconds'" >&2
  exit 2
fi
build="$root/build-test"
mkdir -p "$build"
# The clang build of the fuzz targets runs beside this build and the tests, at
# the lowest priority: it takes the time the cores would leave idle (tests
# mostly wait on threads and events), and the fuzzing finds it done.
fuzz_build_pid=
fuzz_build_log="$build/fuzz-build.log"
if [ "$fuzz_seconds" -gt 0 ]; then
  "$root/scripts/install-deps.sh" --fuzz
  . "$root/scripts/ccache-size.sh"
  # In this command's process group, so that stopping the group (Ctrl-C, a CI
  # time limit) stops the build too; if the command ends early it stops it.
  nice -n 19 "$root/scripts/fuzz.sh" --build >"$fuzz_build_log" 2>&1 &
  fuzz_build_pid=$!
  trap 'if [ -n "$fuzz_build_pid" ]; then kill "$fuzz_build_pid" 2>/dev/null || true; fi' EXIT
else
  "$root/scripts/install-deps.sh"
  . "$root/scripts/ccache-size.sh"
fi

jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O2 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O2 -g1" -DZELVARO_TEST_CXX_FLAGS="-O0 -fno-sanitize=all" \
  -DZELVARO_SANITIZE=ON -DZELVARO_WERROR=ON -DZELVARO_BUILD_BENCH=ON -DZELVARO_TEST_CORES="$jobs"
cmake --build "$build" --parallel "$jobs"
# Most tests spend their time waiting on threads and events, so twice as many
# run at once as there are cores.
export QT_QPA_PLATFORM=offscreen
tests_log="$build/Testing/Temporary/LastTest.log"
status=0
ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --timeout 300 || status=$?
if [ "$status" -ne 0 ]; then
  # What failed, at the end of the output where a shortened log still shows it.
  cp "$tests_log" "$build/first-run.log" 2>/dev/null || true
  echo "=== failures of the first run (whole log: $build/first-run.log) ==="
  grep -E -A10 ': Failure$|ERROR: (Address|Leak)Sanitizer|runtime error:|Test timeout|\[  FAILED  \]' \
    "$build/first-run.log" | head -300 || true
  # A test that fails on a busy machine but passes alone is a fault of its
  # own to mend, named here, not a reason to refuse the whole change; one
  # that fails twice fails the command.
  echo "=== running the failed tests again, alone ==="
  ctest --test-dir "$build" --output-on-failure --rerun-failed --timeout 300
  echo "=== FLAKY: failed under load, passed alone (see the failures above) ==="
fi

# The seeds come from the writers this build has just run among the tests.
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz_build_status=0
  wait "$fuzz_build_pid" || fuzz_build_status=$?
  fuzz_build_pid=
  if [ "$fuzz_build_status" -ne 0 ]; then
    tail -50 "$fuzz_build_log" >&2
    echo "The clang build of the fuzz targets FAILED (whole log: $fuzz_build_log)" >&2
    exit 1
  fi
  ZELVARO_FUZZ_SEEDS_DIR="$build/fuzz-replay-seeds" "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
