#!/usr/bin/env bash
# Runs test programs again and again to find tests that fail only now and
# then: each whole program in one process (stricter than the test command's
# parts: every test sees what all the others left), its tests shuffled with
# each seed of a range, in the test command's environment, and prints a table
# of the programs, the runs and the failures (seed and failed tests).
#
#   scripts/soak.sh [-s FIRST-LAST] [-j JOBS] [-c CPUS] [-t SECONDS] PROGRAM...
#
# PROGRAM is a test program's name (test_dock) in build-test, built
# beforehand. -s the seeds (default 1-40), -j how many runs at once (default
# 2), -c the cores to run them on (taskset's list, e.g. 2,5; default any),
# -t the time limit of one run (default 1800 s; a run stopped there counts as
# a failure). Each run's output is kept in build-test/soak/PROGRAM/SEED.log.
# Exit status 1 when any run failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
seeds=1-40
jobs=2
cpus=
limit=1800
while getopts "s:j:c:t:" option; do
  case "$option" in
    s) seeds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    c) cpus=$OPTARG ;;
    t) limit=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ] || ! [[ "$seeds" =~ ^[0-9]+-[0-9]+$ ]]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
first=${seeds%-*}
last=${seeds#*-}

# The runs use their own links to the programs (and to every program of the
# test folders, which some start, a folder's neighbours' too), so that
# building again meanwhile changes nothing under way: the linker writes a new
# file rather than into the old one. At the same depth as the originals, for
# the paths the programs name relative to their folder.
programs=()
for name in "$@"; do
  program=$(find "$build/tests" -maxdepth 2 -type f -executable -name "$name" | head -1)
  if [ -z "$program" ]; then
    echo "no test program $name in $build/tests (build it first)" >&2
    exit 2
  fi
  programs+=("$build/soak-bin/$(basename "$(dirname "$program")")/$name")
done
for each in $(find "$build/tests" -mindepth 2 -maxdepth 2 -type f -executable); do
  folder="$build/soak-bin/$(basename "$(dirname "$each")")"
  mkdir -p "$folder"
  target="$folder/$(basename "$each")"
  [ "$each" -ef "$target" ] && continue
  link="$folder/.new.$(basename "$each").$$"
  { ln -f "$each" "$link" 2>/dev/null || cp "$each" "$link"; } || exit 1
  # Another soak starting at once may have linked the same file meanwhile.
  mv -f "$link" "$target" 2>/dev/null || { [ "$each" -ef "$target" ] && rm -f "$link"; } || exit 1
done

pin=()
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi
# As the test command runs them (cmake/ZelvaroTargets.cmake, scripts/test.sh).
export QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=5
export GTEST_SHUFFLE=1

run_one() {
  local program=$1 seed=$2 log=$3
  local status=0
  GTEST_RANDOM_SEED=$seed timeout -k 10 "$limit" "${pin[@]}" "$program" >"$log" 2>&1 || status=$?
  if grep -q -E '(ERROR|WARNING): [A-Za-z]+Sanitizer|: runtime error: ' "$log"; then
    [ "$status" -ne 0 ] || status=99
  fi
  echo "exit status $status" >>"$log"
}

# Every (program, seed) pair, at most `jobs` at once.
running=0
for program in "${programs[@]}"; do
  out="$build/soak/$(basename "$program")"
  mkdir -p "$out"
  # Only this range's logs go: another range of the same program may be
  # under way on other cores.
  for seed in $(seq "$first" "$last"); do rm -f "$out/$seed.log"; done
  for seed in $(seq "$first" "$last"); do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_one "$program" "$seed" "$out/$seed.log" &
    running=$((running + 1))
  done
done
wait || true

failed=0
printf '%-24s %5s %8s  %s\n' program runs failures "seed: failed tests (or the test a stopped run was in)"
for program in "${programs[@]}"; do
  out="$build/soak/$(basename "$program")"
  runs=0
  failures=0
  details=()
  for seed in $(seq "$first" "$last"); do
    log="$out/$seed.log"
    runs=$((runs + 1))
    if grep -q '^exit status 0$' "$log"; then continue; fi
    failures=$((failures + 1))
    tests=$(awk '/^\[  FAILED  \] [A-Za-z0-9_\/]+\.[A-Za-z0-9_\/]+( |$)/ && !seen[$4]++ { printf "%s ", $4 }' "$log")
    if [ -z "$tests" ]; then
      tests="in $(awk '/^\[ RUN      \] / { t = $4 } /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { t = "" }
        END { print (t == "" ? "?" : t) }' "$log") ($(tail -1 "$log"))"
    fi
    details+=("$seed: $tests")
  done
  [ "$failures" -eq 0 ] || failed=1
  printf '%-24s %5d %8d  %s\n' "$(basename "$program")" "$runs" "$failures" "${details[0]:-}"
  for detail in "${details[@]:1}"; do printf '%-24s %5s %8s  %s\n' "" "" "" "$detail"; done
done
exit "$failed"
