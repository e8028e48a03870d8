#!/bin/sh
# Compiles the welcome-page picture generator outside the build and writes
# the five pictures into the signal area's resources.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../sources/highlevel/mainwindow/signalarea/resources/welcome_screen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -fPIC "$here/make_welcome_pictures.cpp" -o "$work/make_welcome_pictures" \
    $(pkg-config --cflags --libs Qt5Gui)
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$work/make_welcome_pictures" "$out"
