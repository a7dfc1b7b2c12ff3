#!/usr/bin/env bash
# Installs what is missing, builds Telvane and starts it in its working folder
# (~/Telvane, or the folder given); the program creates the folder and places
# the bundled code tables in it when it has none yet, and reads its tables and
# TLV.INI from there.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$HOME/Telvane}

"$top/tools/deps.sh" run
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTELVANE_BUILD_TESTS=OFF
cmake --build "$top/build/release"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Telvane is built ($top/build/release/bin/telvane) but there is no display to show it on."
    echo "Run this command again from a desktop session, or under xvfb-run."
    exit 1
fi
echo "Starting Telvane in $folder"
exec "$top/build/release/bin/telvane" --folder "$folder"
