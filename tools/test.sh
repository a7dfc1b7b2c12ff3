#!/usr/bin/env bash
# Installs what is missing, builds Telvane with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, with a private sound server
# for the audio tests.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/test"

"$top/tools/deps.sh" test
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVANE_SANITIZE=ON
cmake --build "$build"

. "$top/tools/sound-server.sh"
start_sound_server
trap stop_sound_server EXIT
cd "$build"
status=0
ctest --output-on-failure --timeout 300 -j 2 || status=$?
if [ -f tests/audio-timing.txt ]; then
    echo "Tone output timing, measured through the sound server:"
    cat tests/audio-timing.txt
fi
if [ -f tests/recording-timing.txt ]; then
    echo "Silence around a recorded playback:"
    cat tests/recording-timing.txt
fi
exit $status
