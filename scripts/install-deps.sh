#!/usr/bin/env bash
# Installs the Debian 12 packages Zelvaro needs to build, run, test and
# benchmark, skipping whatever is already there. With --fuzz also the clang
# tool chain of the libFuzzer build (scripts/fuzz.sh).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev qtscript5-dev libqt5serialport5-dev libqt5svg5-dev libqt5x11extras5-dev
  libusb-1.0-0-dev libmbedtls-dev qtkeychain-qt5-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev ccache lld openssl
  fonts-dejavu-core fonts-dejavu-extra
)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
