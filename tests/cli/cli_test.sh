#!/usr/bin/env bash
# telvane-cli driven as a user drives it: build tables from sources, convert,
# dump, and the errors with their exit codes.
set -u
cli=$1
sources=$2
. "$(dirname "$0")/../support/checks.sh"
status() { "$@" >/dev/null 2>"$work/stderr"; echo $?; }

"$cli" make-table "$sources/english.txt" "$work/ENGLISH.CWD" || exit 1
"$cli" make-table "$sources/japanese.txt" "$work/JAPANESE.CWD" || exit 1
E="$work/ENGLISH.CWD"; J="$work/JAPANESE.CWD"

check "encode" " ･･･ --- ･･･" "$("$cli" encode --table "$E" SOS)"
check "encode words" " ･･･ --- ･･･  -･･･" "$("$cli" encode --table "$E" SOS B)"
check "encode ascii" " ... --- ..." "$("$cli" --ascii encode --table "$E" SOS)"
check "encode missing" " ･･･  ･･･" "$("$cli" encode --table "$E" 'S#S')"
check "encode kana" " ･- ･-･- -･･･" "$("$cli" encode --table "$J" イロハ)"
check "encode voiced and small kana" " ･-･･ ･･ ･--･ ---- ･･-" "$("$cli" encode --table "$J" ガッコウ)"
check "encode half-width kana" " ･-･･ ･･ ･--･ ---- ･･-" "$("$cli" encode --table "$J" ｶﾞｯｺｳ)"
check "decode digits" "1" "$("$cli" decode --table "$J" '.----')"
# render: ガ is sent as カ and ゛, as long as the two typed one after the other.
"$cli" render --table "$J" --level 10 -o "$work/ga.wav" ガ
"$cli" render --table "$J" --level 10 -o "$work/ka-mark.wav" カ゛
check "render voiced kana" "same" "$(cmp -s "$work/ka-mark.wav" "$work/ga.wav" && echo same || echo differ)"
check "decode dots" "SOS" "$("$cli" decode --table "$E" '...' '---' '...')"
check "decode middle dots" "SOS" "$("$cli" decode --table "$E" '･･･ --- ･･･')"
check "decode kana" "イロハ" "$("$cli" decode --table "$J" '.- .-.- -...')"
check "round trip" " HELLO WORLD" \
    "$("$cli" decode --table "$E" "$("$cli" encode --table "$E" HELLO WORLD)")"

dump=$("$cli" --ascii dump "$E")
check "dump start" "start	-.-.-" "$(sed -n 1p <<<"$dump")"
check "dump end" "end	.-.-." "$(sed -n 2p <<<"$dump")"
check "dump first entry" "3	A	.-	AB000000" "$(sed -n 3p <<<"$dump")"
check "dump S" "21	S	...	AAA00000" "$(grep -P '^\d+\tS\t' <<<"$dump")"
check "dump kana" "3	イ	･-	AB000000" "$("$cli" dump "$J" | sed -n 3p)"

# render: " ･" at level 10 is 24 ms of tone, 24 of silence, then 250: 3285 samples,
# an odd count, so the file has a pad byte: 46 + 3285 + 1 bytes.
"$cli" render --table "$E" --level 10 -o "$work/e.wav" E
check "render length" "3332" "$(stat -c %s "$work/e.wav")"
check "render header" "RIFF WAVE fmt  data" \
    "$(od -A n -c -j 0 -N 4 "$work/e.wav" | tr -d ' \n') $(od -A n -c -j 8 -N 4 "$work/e.wav" | tr -d ' \n') fmt  $(od -A n -c -j 38 -N 4 "$work/e.wav" | tr -d ' \n')"
check "render silence after the dot" "128" "$(od -A n -t u1 -j $((46 + 264)) -N 1 "$work/e.wav" | tr -d ' ')"
"$cli" render --table "$E" --level 10 --framing -o "$work/framed.wav" E
check "render framing is longer" "yes" \
    "$([ "$(stat -c %s "$work/framed.wav")" -gt 20000 ] && echo yes || echo no)"
check "render without -o is a usage error" "2" "$(status "$cli" render --table "$E" E)"
check "render level 11 is a usage error" "2" "$(status "$cli" render --table "$E" --level 11 -o "$work/x.wav" E)"

# receive: what render wrote reads back as the text, also after conversion to
# 16-bit stereo at 44100 per second.
"$cli" render --table "$E" --level 8 -o "$work/paris.wav" PARIS
check "receive a rendered file" "PARIS" "$("$cli" receive --table "$E" --squelch 10 "$work/paris.wav" | sed -n 2p)"
check "receive prints the symbols" " .--. .- .-. .. ... " \
    "$("$cli" --ascii receive --table "$E" "$work/paris.wav" | sed -n 1p | sed 's/^ *//;s/^/ /')"
python3 - "$work/paris.wav" "$work/paris16.wav" <<'PY'
import struct, sys, wave
src = wave.open(sys.argv[1]); frames = src.readframes(src.getnframes())
out = wave.open(sys.argv[2], "wb"); out.setnchannels(2); out.setsampwidth(2); out.setframerate(44100)
data = bytearray()
for b in frames:
    v = (b - 128) * 256
    data += struct.pack("<hh", v, v) * 4
out.writeframes(bytes(data)); out.close()
PY
check "receive 16-bit stereo 44100" "PARIS" "$("$cli" receive --table "$E" --squelch 10 "$work/paris16.wav" | sed -n 2p)"
check "receive with the filter detector" "PARIS" \
    "$("$cli" receive --table "$E" --detector filter "$work/paris16.wav" | sed -n 2p | tr -d ' ')"
check "receive --detector squelch is the default" "$("$cli" receive --table "$E" --squelch 10 "$work/paris.wav")" \
    "$("$cli" receive --table "$E" --detector squelch --squelch 10 "$work/paris.wav")"
check "receive --detector other is a usage error" "2" \
    "$(status "$cli" receive --table "$E" --detector other "$work/paris.wav")"
head -c 100 "$work/paris.wav" >"$work/cut.wav"
check "receive a cut file exits 1" "1" "$(status "$cli" receive --table "$E" "$work/cut.wav")"
check "receive a cut file says why" "yes" "$(grep -q 'not a readable PCM WAV' "$work/stderr" && echo yes || echo no)"

printf 'start .\nend .\nA .-\nBB -\n' >"$work/bad.txt"
check "malformed source exits 1" "1" "$(status "$cli" make-table "$work/bad.txt" "$work/BAD.CWD")"
check "malformed source names its line" "yes" \
    "$(grep -q 'bad.txt:4:' "$work/stderr" && echo yes || echo no)"
check "malformed source writes nothing" "no" "$([ -e "$work/BAD.CWD" ] && echo yes || echo no)"

check "missing table exits 1" "1" "$(status "$cli" encode --table "$work/NONE.CWD" SOS)"
check "missing table says so in one line" "1" "$(wc -l <"$work/stderr")"
check "no command is a usage error" "2" "$(status "$cli")"
check "unknown command is a usage error" "2" "$(status "$cli" frobnicate)"
check "encode without a table is a usage error" "2" "$(status "$cli" encode SOS)"
check "table to a missing folder" "1" \
    "$(status "$cli" make-table "$sources/english.txt" "$work/none/X.CWD")"

# A table held by another opener cannot be used.
exec 9<>"$E"
flock -n 9
check "held table exits 1" "1" "$(status "$cli" encode --table "$E" SOS)"
exec 9>&-

[ "$failures" -eq 0 ]
