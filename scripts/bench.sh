#!/usr/bin/env bash
# Builds optimised and runs every benchmark program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
"$root/scripts/install-deps.sh"
. "$root/scripts/ccache-size.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVARO_BUILD_TESTS=OFF
cmake --build "$build"
find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort | while read -r program; do
  echo "== $(basename "$program")"
  "$program" "$@"
done
