#!/usr/bin/env bash
# `telvane-cli play` recorded from a private sound server's sink, as a listener
# hears it: each element's edges against the same text rendered into a file
# (whose edges sit on their samples), and the recording read back. The
# playback hands its edges to the tone ahead with their times, so a thread
# that wakes late moves none.
set -u
cli=$1
sources=$2
tools=$3
. "$(dirname "$0")/../support/checks.sh"
. "$tools/sound-server.sh"
export ASAN_OPTIONS=detect_leaks=0
text="PARIS PARIS"
level=9

"$cli" make-table "$sources/english.txt" "$work/ENGLISH.CWD" || exit 1
"$cli" render --table "$work/ENGLISH.CWD" --level $level -o "$work/rendered.wav" "$text" || exit 1
start_sound_server
trap 'stop_sound_server; rm -rf "$work"' EXIT
if [ -z "${SOUND_SERVER_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "skipped: no sound server"
    exit 0
fi
parec -d telvane_out.monitor --format=u8 --rate=11025 --channels=1 --file-format=wav \
    "$work/played.wav" &
recorder=$!
# A sound server just started hands the monitor its first second late.
sleep 1.5
timeout 60 "$cli" play --table "$work/ENGLISH.CWD" --level $level "$text"
check "play's exit code" "0" "$?"
sleep 0.5
kill "$recorder"
wait "$recorder" 2>/dev/null

# The marks of each file: where the tone stands over the silence, by samples.
report=$(python3 - "$work/rendered.wav" "$work/played.wav" <<'PY'
import sys, wave
def marks(path):
    with wave.open(path) as w:
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    loud = [abs(b - 128) > 24 for b in data]
    # A tone crosses the middle every few samples: a mark holds while any
    # sample of the last 12 stands out.
    runs, start, last = [], None, -100
    for i, x in enumerate(loud):
        if x:
            if start is None or i - last > 12:
                if start is not None:
                    runs.append((start, last))
                start = i
            last = i
    if start is not None:
        runs.append((start, last))
    return [(a * 1000.0 / rate, b * 1000.0 / rate) for a, b in runs]
ideal, played = marks(sys.argv[1]), marks(sys.argv[2])
if len(ideal) != len(played) or not played:
    print("marks %d %d" % (len(ideal), len(played)))
    sys.exit()
worst = max(max(abs((p[0] - played[0][0]) - (i[0] - ideal[0][0])),
                abs((p[1] - played[0][0]) - (i[1] - ideal[0][0]))) for p, i in zip(played, ideal))
lengths = max(abs((p[1] - p[0]) - (i[1] - i[0])) for p, i in zip(played, ideal))
print("marks %d %d worst %.2f ms, element lengths %.2f ms" % (len(ideal), len(played), worst, lengths))
PY
)
echo "edges against the rendered file: $report"
marks=$(echo "$report" | awk '{print $2 " " $3}')
check "every mark played" "$(echo "$marks" | awk '{print $1}') $(echo "$marks" | awk '{print $1}')" "$marks"
worst=$(echo "$report" | awk '{print $5}')
# Loose for a shared machine; the edges land on their samples when the sound
# server keeps up.
check "each edge within 5 ms of its place" "yes" "$(awk -v w="${worst:-999}" 'BEGIN { print (w <= 5 ? "yes" : "no") }')"
check "read back" "$text" "$("$cli" receive --table "$work/ENGLISH.CWD" --squelch 3 "$work/played.wav" | sed -n 2p | sed 's/^ *//; s/ *$//')"
[ "$failures" -eq 0 ]
