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
# inputs among them, each program's tests in a shuffled order (the seed is
# printed; ZELVARO_TEST_SEED=<1-99999> repeats an order). Warnings are errors.
# Any failed test, and any sanitizer report anywhere in the tests' output
# (a child process's too), fails the command; it is never run again to see
# whether it passes. Then every fuzz target is fuzzed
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
# Tests run in one random order per program; every program of a run takes the
# same seed, which is printed so that a failure can be repeated.
seed=${ZELVARO_TEST_SEED:-$(((RANDOM * 32768 + RANDOM) % 99999 + 1))}
if ! [[ "$seed" =~ ^[0-9]+$ ]] || [ "$((10#$seed))" -lt 1 ] || [ "$((10#$seed))" -gt 99999 ]; then
  echo "ZELVARO_TEST_SEED must be a whole number from 1 to 99999, not '$seed'" >&2
  exit 2
fi
seed=$((10#$seed))
build="$root/build-test"
mkdir -p "$build"
# The clang build of the fuzz targets runs beside this build and the tests, at
# the lowest priority: it takes the time the cores would leave idle (tests
# mostly wait on threads and events), and the fuzzing finds it done.
fuzz_build_pid=
fuzz_build_log="$build/fuzz-build.log"
tests_home=
cleanup() {
  if [ -n "$fuzz_build_pid" ]; then kill "$fuzz_build_pid" 2>/dev/null || true; fi
  if [ -n "$tests_home" ]; then rm -rf "$tests_home"; fi
}
trap cleanup EXIT
if [ "$fuzz_seconds" -gt 0 ]; then
  "$root/scripts/install-deps.sh" --fuzz
  . "$root/scripts/ccache-size.sh"
  # In this command's process group, so that stopping the group (Ctrl-C, a CI
  # time limit) stops the build too; if the command ends early it stops it.
  nice -n 19 "$root/scripts/fuzz.sh" --build >"$fuzz_build_log" 2>&1 &
  fuzz_build_pid=$!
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
# Whatever the tests start gets a home, XDG folders and a temporary folder
# made for this run and removed after it (the test programs make a home of
# their own inside it), so a stray write never reaches the user's files and
# a test process killed at its time limit leaves nothing behind. Only around
# the tests: the compiler cache lives in the real home.
tests_home=$(mktemp -d "${TMPDIR:-/tmp}/zelvaro-tests.XXXXXX")
mkdir -m 700 "$tests_home/runtime" "$tests_home/tmp"
tests_log="$build/Testing/Temporary/LastTest.log"
repeat_hint="repeat this order: ZELVARO_TEST_SEED=$seed scripts/test.sh, or one part:"
repeat_hint+=" GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed ctest --test-dir $build -R '<program>/<part>'"
echo "=== tests in shuffled order, seed $seed ($repeat_hint) ==="
rm -f "$tests_log"
status=0
# The time limit is for a part that hangs, not a measure: a whole GUI program
# runs in two parts on 2 cores, each part several minutes on a busy machine.
HOME="$tests_home" XDG_CONFIG_HOME="$tests_home/config" XDG_DATA_HOME="$tests_home/data" \
  XDG_CACHE_HOME="$tests_home/cache" XDG_STATE_HOME="$tests_home/state" XDG_RUNTIME_DIR="$tests_home/runtime" \
  TMPDIR="$tests_home/tmp" GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed" \
  ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --timeout 900 || status=$?
# A sanitizer report fails the run even where the process that printed it
# ended well: a child process whose end a test does not check, a report
# printed from a thread or at exit. ctest's log holds every test's output.
sanitizer_reports='(ERROR|WARNING): [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|Sanitizer CHECK failed|: runtime error: '
reports=0
if [ -f "$tests_log" ]; then
  reports=$(grep -c -E "$sanitizer_reports" "$tests_log" || true)
fi
if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
  # What failed, at the end of the output where a shortened log still shows it.
  echo "=== failures (whole log: $tests_log) ==="
  grep -E -A10 ": Failure\$|$sanitizer_reports|\[  FAILED  \]" "$tests_log" | head -300 || true
  if [ "$reports" -ne 0 ]; then
    echo "=== $reports sanitizer report line(s), in these tests: ==="
    awk -v pattern="$sanitizer_reports" '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
      $0 ~ pattern && !seen[test]++ { print "  " test }' "$tests_log"
  fi
  if [ "$status" -ne 0 ]; then
    # Each failed part, and the test a part was in when it was stopped (its
    # time limit) or ended without GoogleTest's word (a crash).
    echo "=== failed parts: ==="
    awk '/^[0-9]+\/[0-9]+ Testing: / { part = $3; running = "" }
      /^\[ RUN      \] / { running = $4 }
      /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { running = "" }
      /^Test Failed\.$/ { print "  " part (running == "" ? "" : " (ended in " running ": time limit or crash)") }' \
      "$tests_log"
    echo "=== tests FAILED (seed $seed; $repeat_hint) ===" >&2
  else
    echo "=== every test passed, but the sanitizers reported faults: FAILED (seed $seed) ===" >&2
  fi
  exit 1
fi
echo "=== every test passed (seed $seed) ==="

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
