#!/usr/bin/env bash
# Installs what is missing, builds Zelvaro and starts it (no hardware needed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
. "$root/scripts/ccache-size.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --target zelvaro
exec "$root/build/sources/main/zelvaro" "$@"
