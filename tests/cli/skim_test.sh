#!/usr/bin/env bash
# telvane-cli skim driven as a user drives it: a band of three stations read at
# once, as rows, as followed text, as JSON lines and as spot lines; bad input.
set -u
cli=$1
sources=$2
. "$(dirname "$0")/../support/checks.sh"
status() { "$@" >/dev/null 2>"$work/stderr"; echo $?; }

"$cli" make-table "$sources/english.txt" "$work/ENGLISH.CWD" || exit 1
E="$work/ENGLISH.CWD"

# Three stations keyed at once over one noise, each at its pitch and speed.
python3 - "$work/band.wav" <<'PY'
import math, random, struct, sys, wave
codes = {'A': '.-', 'B': '-...', 'C': '-.-.', 'D': '-..', 'E': '.', 'F': '..-.', 'G': '--.',
         'H': '....', 'I': '..', 'J': '.---', 'K': '-.-', 'L': '.-..', 'M': '--', 'N': '-.',
         'O': '---', 'P': '.--.', 'Q': '--.-', 'R': '.-.', 'S': '...', 'T': '-', 'U': '..-',
         'V': '...-', 'W': '.--', 'X': '-..-', 'Y': '-.--', 'Z': '--..', '0': '-----',
         '1': '.----', '2': '..---', '3': '...--', '4': '....-', '5': '.....', '6': '-....',
         '7': '--...', '8': '---..', '9': '----.', '/': '-..-.', '?': '..--..'}
rate = 11025
stations = [(620, 18, 0.5, 'CQ CQ DE JA1ABC JA1ABC K'),
            (1240, 26, 1.5, 'DE DL2ABC/P DL2ABC/P 5NN TU'),
            (1900, 22, 0.2, 'QTH TOKYO NAME TARO 73')]
sound = [0.0] * (30 * rate)
last = 0
for pitch, wpm, start, text in stations:
    unit = 1.2 / wpm
    t = start
    for w, word in enumerate(text.split(' ')):
        if w:
            t += 4 * unit  # a word gap: seven units after the letter's three
        for l, letter in enumerate(word):
            if l:
                t += 2 * unit
            for e, element in enumerate(codes[letter]):
                if e:
                    t += unit
                n = unit * (3 if element == '-' else 1)
                a, b = int(t * rate), int((t + n) * rate)
                for i in range(a, b):
                    edge = min(1.0, (i - a) / 55.0, (b - i) / 55.0)  # 5 ms edges
                    sound[i] += 20 * edge * math.sin(2 * math.pi * pitch * i / rate)
                t += n
                last = max(last, b)
        t += unit
sound = sound[:last + rate]  # a second of noise after the last station
random.seed(7)
frames = bytes(max(0, min(255, round(128 + v + random.gauss(0, 3)))) for v in sound)
with wave.open(sys.argv[1], 'wb') as out:
    out.setnchannels(1)
    out.setsampwidth(1)
    out.setframerate(rate)
    out.writeframes(frames)
PY
sent=$'CQ CQ DE JA1ABC JA1ABC K\nDE DL2ABC/P DL2ABC/P 5NN TU\nQTH TOKYO NAME TARO 73'

# At the end: one row a signal, from the lowest pitch up: pitch, speed, text.
rows=$("$cli" skim --table "$E" "$work/band.wav")
check "a row for each station, each text as sent" "$sent" "$(sed -E 's/^ *[0-9]+ Hz +[0-9]+ WPM  //' <<<"$rows")"
check "rows lead with the pitch and the speed" "yes" "$(python3 - "$rows" <<'PY'
import re, sys
rows = sys.argv[1].splitlines()
want = [(620, 18), (1240, 26), (1900, 22)]
ok = len(rows) == 3
for row, (pitch, wpm) in zip(rows, want):
    m = re.match(r' *(\d+) Hz +(\d+) WPM  ', row)
    ok = ok and m is not None and abs(int(m[1]) - pitch) <= 10 and abs(int(m[2]) - wpm) <= 3
print('yes' if ok else 'no')
PY
)"

# The JSON lines: each has every field, and each signal's "final" parts give its text.
"$cli" skim --json --table "$E" "$work/band.wav" >"$work/lines.json"
check "the JSON lines rebuild each station's text" "$sent" "$(python3 - "$work/lines.json" <<'PY'
import json, sys
texts, pitches = {}, {}
for line in open(sys.argv[1], encoding='utf-8'):
    o = json.loads(line)
    assert set(o) == {'t', 'id', 'pitch', 'wpm', 'snr', 'final', 'pending'}, o
    texts[o['id']] = texts.get(o['id'], '') + o['final']
    pitches[o['id']] = o['pitch']
for i in sorted(texts, key=lambda i: pitches[i]):
    print(' '.join(texts[i].split()))
PY
)"

# Followed from a stream: whole words as they become final, each line led by its pitch.
cat "$work/band.wav" | "$cli" skim --follow --table "$E" - >"$work/follow.txt"
check "followed text, line by line, gives each station's text" "$sent" "$(python3 - "$work/follow.txt" <<'PY'
import re, sys
texts = {}
for line in open(sys.argv[1], encoding='utf-8'):
    m = re.match(r' *(\d+) Hz  (.+)$', line.rstrip('\n'))
    assert m, line
    pitch = round(int(m[1]) / 100)  # the same station within some hertz
    texts.setdefault(pitch, []).append(m[2])
for pitch in sorted(texts):
    print(' '.join(' '.join(texts[pitch]).split()))
PY
)"
check "followed text comes in several lines" "yes" "$([ "$(wc -l <"$work/follow.txt")" -gt 3 ] && echo yes || echo no)"

# Spots: a call read twice in a row, as a DX cluster writes it.
spots=$("$cli" skim --spots --dial 7010 --table "$E" "$work/band.wav")
check "two spots" "2" "$(grep -c '^DX de ' <<<"$spots")"
check "a CQ spot in the cluster's columns" "yes" "$(python3 - "$spots" <<'PY'
import re, sys
ok = False
for line in sys.argv[1].splitlines():
    if 'JA1ABC' not in line:
        continue
    ok = (re.fullmatch(r'DX de TELVANE-#: +7010\.6  JA1ABC {7}CW +\d+ dB +18 WPM CQ +\d{4}Z', line)
          is not None and len(line) == 75 and line[23] == '6' and line[26:32] == 'JA1ABC'
          and line[39:41] == 'CW' and line[70:75].endswith('Z'))
print('yes' if ok else 'no: ' + sys.argv[1])
PY
)"
check "a caller's spot is no CQ" "1" "$(grep -cE '^DX de TELVANE-#: +7011\.2  DL2ABC/P +CW +[0-9]+ dB +26 WPM DX ' <<<"$spots")"
check "the spotter named" "1" "$("$cli" skim --spots --node ja1xyz-# --table "$E" "$work/band.wav" | grep -c '^DX de JA1XYZ-#:  *0\.6  JA1ABC')"

# Bad input: a clear message and an exit code, never a crash.
check "a missing file" "1" "$(status "$cli" skim --table "$E" "$work/none.wav")"
check "a missing file is named" "yes" "$(grep -q 'cannot read .*none.wav' "$work/stderr" && echo yes || echo no)"
head -c 40000 "$work/band.wav" >"$work/cut.wav"
check "a truncated recording is read as far as it goes" "0" "$(status "$cli" skim --table "$E" "$work/cut.wav")"
check "a truncated recording is said to be" "yes" "$(grep -q 'truncated' "$work/stderr" && echo yes || echo no)"
printf 'RIFF\x10\x00\x00\x00WAVEjunk' >"$work/bad.wav"
check "not a WAV file" "1" "$(status "$cli" skim --table "$E" "$work/bad.wav")"
printf 'not a table' >"$work/BAD.CWD"
check "a broken table" "1" "$(status "$cli" skim --table "$work/BAD.CWD" "$work/band.wav")"
check "a broken table is named" "yes" "$(grep -q 'cannot open table' "$work/stderr" && echo yes || echo no)"
check "a directory" "1" "$(status "$cli" skim --table "$E" "$work")"
check "--dial without --spots" "2" "$(status "$cli" skim --dial 7010 --table "$E" "$work/band.wav")"
check "a dial that is no number" "2" "$(status "$cli" skim --spots --dial seven --table "$E" "$work/band.wav")"
check "an unknown option" "2" "$(status "$cli" skim --fast "$work/band.wav")"
check "no recording" "2" "$(status "$cli" skim --table "$E")"
check "silence gives no row" "" "$(head -c 44 "$work/band.wav" | "$cli" skim --table "$E" - 2>/dev/null)"

[ "$failures" -eq 0 ]
