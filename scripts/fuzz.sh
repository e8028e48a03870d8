#!/usr/bin/env bash
# Builds the libFuzzer targets (a clang build in build-fuzz, only the libraries
# they read with) and runs each for the given seconds, starting from the seeds
# the project's own writers make, the corpus of earlier runs and the
# regression inputs in fuzz/regressions/<target>, which must pass first.
#
#   scripts/fuzz.sh [seconds per target, default 20; 0 replays the inputs only] [target ...]
#   scripts/fuzz.sh --build   (only configures and builds the targets, runs nothing)
#
# A crash, leak, sanitizer report, failed check or an allocation beyond the
# limits below ends a target; its input lands in build-fuzz/fuzz-crashes, and
# the command fails naming each failed target and its input.
# Runs as many targets at once as there are cores (ZELVARO_FUZZ_JOBS to
# change); prints each target's CPU seconds and coverage (edges) at the end.
# ZELVARO_FUZZ_SEEDS_DIR takes the seeds from a folder the writers have
# already filled (the test command passes its own build's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# --build: the test command builds the targets beside its own build and tests,
# where they take only the time the cores would otherwise leave idle.
build_only=0
if [ "${1:-}" = --build ]; then
  build_only=1
  shift
fi
seconds=${1:-20}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds per target] [target ...] ('$seconds' is not a number of seconds)" >&2
  exit 2
fi
"$root/scripts/install-deps.sh" --fuzz
. "$root/scripts/ccache-size.sh"

build="$root/build-fuzz"
# Warnings are errors here too: clang warns of some slips gcc lets pass.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DZELVARO_FUZZ=ON -DZELVARO_WERROR=ON -DZELVARO_BUILD_TESTS=OFF -DZELVARO_BUILD_BENCH=OFF >/dev/null
if [ "$build_only" -eq 1 ]; then
  # ninja in this process's place: stopping this process stops the build.
  exec ninja -C "$build" -j "$(nproc)" zelvaro_fuzz_targets
fi
seeds="$build/fuzz-seeds"
# ZELVARO_FUZZ_SEEDS_DIR: seeds the test build's writers have already made
# (the test command passes them); the clang build then compiles the targets
# alone, without the writers and the device simulators they drive.
seeds_from=${ZELVARO_FUZZ_SEEDS_DIR:-}
if [ -n "$seeds_from" ]; then
  if [ ! -d "$seeds_from" ]; then
    echo "ZELVARO_FUZZ_SEEDS_DIR: no such folder: $seeds_from" >&2
    exit 2
  fi
  cmake --build "$build" --target zelvaro_fuzz_targets --parallel "$(nproc)"
  rm -rf "$seeds"
  cp -r "$seeds_from" "$seeds"
else
  cmake --build "$build" --target zelvaro_fuzz_all --parallel "$(nproc)"
  rm -rf "$seeds"
  "$build/fuzz/zelvaro_fuzz_seeds" "$seeds"
  QT_QPA_PLATFORM=offscreen "$build/fuzz/zelvaro_fuzz_seeds_workspace" "$seeds"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do
    if [ -f "$bin" ] && [ -x "$bin" ]; then targets+=("$(basename "$bin")"); fi
  done
fi

# Inputs are at most 4 KiB: a reader that sizes memory by a count it has not
# yet read the data for asks for far more than 64 MiB in one allocation.
limits=(-rss_limit_mb=1024 -malloc_limit_mb=64 -max_len=4096 -timeout=10)
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/fuzz-crashes" "$build/fuzz-logs"
# One target: its regression inputs, then fuzzing; a line for the summary.
run_target() {
  local t=$1 bin="$build/fuzz/$1" corpus="$build/fuzz-corpus/$1" regressions="$root/fuzz/regressions/$1"
  local log="$build/fuzz-logs/$1.log" dict=() inputs input status=0 user sys cpu edges runs
  if [ ! -x "$bin" ]; then
    echo "$t: FAILED, no such fuzz target in $build/fuzz" >"$log.summary"
    return
  fi
  mkdir -p "$corpus"
  if [ -f "$root/fuzz/dicts/$t.dict" ]; then dict=(-dict="$root/fuzz/dicts/$t.dict"); fi
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$bin" "${limits[@]}" "$regressions"/* >"$log.regressions" 2>&1; then
      # libFuzzer names each file before it runs it: the last one failed.
      input=$(grep -oE '^Running: .*' "$log.regressions" | tail -1 | cut -d' ' -f2- || true)
      echo "$t: FAILED on the regression input ${input:-in $regressions}, log $log.regressions" >"$log.summary"
      return
    fi
  fi
  inputs=("$corpus" "$seeds/$t")
  if [ -d "$regressions" ]; then inputs+=("$regressions"); fi
  TIMEFORMAT='%U %S'
  # 0 seconds: the inputs are only replayed (libFuzzer runs every corpus
  # input while it starts up), no new inputs are tried.
  local span=(-max_total_time="$seconds")
  if [ "$seconds" -eq 0 ]; then span=(-runs=0); fi
  { time "$bin" "${limits[@]}" "${dict[@]}" "${span[@]}" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-crashes/$t-" "${inputs[@]}" >"$log" 2>&1 || status=$?; } 2>"$log.cpu"
  read -r user sys <"$log.cpu"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", u + s }')
  # A target that fails while it loads its inputs prints neither figure.
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | cut -d' ' -f2 || true)
  if [ "$status" -ne 0 ]; then
    # libFuzzer saves the input that failed under the artifact prefix.
    input=$(grep -oE 'Test unit written to .*' "$log" | tail -1 | cut -d' ' -f5- || true)
    echo "$t: FAILED after ${cpu}s CPU on the input ${input:-(none saved)}, log $log" >"$log.summary"
  else
    echo "$t: ${cpu}s CPU, ${edges:-?} edges, ${runs:-?} runs" >"$log.summary"
  fi
}

# As many targets at once as there are cores (ZELVARO_FUZZ_JOBS to change).
jobs=${ZELVARO_FUZZ_JOBS:-$(nproc)}
for t in "${targets[@]}"; do
  rm -f "$build/fuzz-logs/$t.log.summary"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait
failed=()
for t in "${targets[@]}"; do
  summary="$build/fuzz-logs/$t.log.summary"
  if [ ! -f "$summary" ]; then
    echo "$t: FAILED, the run ended without a summary, see $build/fuzz-logs/$t.log" >"$summary"
  fi
  cat "$summary"
  if grep -q FAILED "$summary"; then failed+=("$t"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing FAILED in: ${failed[*]} (each line above names the input; run the target on it to see the" \
    "fault again, e.g. $build/fuzz/<target> <input>)" >&2
  exit 1
fi
