#!/bin/sh
# Compiles the device picture generator outside the build and writes the
# pictures (each model's picture and its greyed "_off" form) into the devices
# library's resources.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../sources/features/devices/resources/device_pics"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -fPIC "$here/make_device_pictures.cpp" -o "$work/make_device_pictures" \
    $(pkg-config --cflags --libs Qt5Gui)
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$work/make_device_pictures" "$out"
