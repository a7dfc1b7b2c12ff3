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

# A Japanese contact with --switch: Latin, ホレ, Wabun, ラタ, Latin; each sign reads
# back as one space, through encode and decode and through a rendered recording.
contact='JA1ABC DE JH1XYZ ホレ コンニチハ ラタ 73'
mixed=$("$cli" --ascii encode --table "$E" --switch "$J" "$contact")
check "encode a mixed contact" \
    " .--- .- .---- .- -... -.-.  -.. .  .--- .... .---- -..- -.-- --..  -..---  ---- .-.-. -.-. ..-. -...  ...-.  --... ...--" \
    "$mixed"
check "mixed round trip" " JA1ABC DE JH1XYZ   コンニチハ   73" \
    "$("$cli" decode --table "$E" --switch "$J" "$mixed")"
"$cli" render --table "$E" --switch "$J" --level 8 -o "$work/qso.wav" "$contact"
check "receive a mixed contact" "JA1ABC DE JH1XYZ   コンニチハ   73" \
    "$("$cli" receive --table "$E" --switch "$J" "$work/qso.wav" | sed -n 2p | sed 's/^ *//;s/ *$//')"
check "switch to the table itself is no switch" "$("$cli" encode --table "$E" ハE)" \
    "$("$cli" encode --table "$E" --switch "$E" ハE 2>/dev/null)"
check "a switch table that is gone" "1" "$(status "$cli" encode --table "$E" --switch "$work/none.CWD" E)"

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
check "receive --pitch at the tone reads it" "PARIS" \
    "$("$cli" receive --table "$E" --detector filter --pitch 810 "$work/paris16.wav" | sed -n 2p | tr -d ' ')"
check "receive --pitch far from the tone reads nothing of it" "" \
    "$("$cli" receive --table "$E" --detector filter --pitch 2000 "$work/paris16.wav" | sed -n 2p | tr -d ' ')"
check "receive --pitch without the filter detector is a usage error" "2" \
    "$(status "$cli" receive --table "$E" --pitch 810 "$work/paris.wav")"
check "receive --pitch 100 is a usage error" "2" \
    "$(status "$cli" receive --table "$E" --detector filter --pitch 100 "$work/paris.wav")"
head -c 100 "$work/paris.wav" >"$work/cut.wav"
check "receive a cut file decodes what is there" "0" "$(status "$cli" receive --table "$E" "$work/cut.wav")"
check "receive a cut file says so" "yes" "$(grep -q 'cut.wav is truncated' "$work/stderr" && echo yes || echo no)"
check "receive from standard input" "PARIS" "$("$cli" receive --table "$E" --squelch 10 - <"$work/paris.wav" | sed -n 2p)"
# A live capture piped in: the length fields are unknown.
python3 - "$work/paris.wav" "$work/live.wav" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[4:8] = b"\xff\xff\xff\xff"; data[42:46] = b"\xff\xff\xff\xff"
open(sys.argv[2], "wb").write(data)
PY
follow=$(cat "$work/live.wav" | "$cli" receive --table "$E" --squelch 10 --follow - 2>"$work/stderr")
check "follow prints a line per buffer" "PARIS" "$(tail -n 1 <<<"$follow")"
check "follow reads to the end without a warning" "" "$(cat "$work/stderr")"
# --follow with the filter detector: into a pipe the final text, word by word;
# JSON lines, more than one per two seconds of sound, from which the text is
# rebuilt as every "final" and the last "pending".
"$cli" render --table "$E" --level 8 -o "$work/cq.wav" CQ CQ DE TELVANE TELVANE K
whole=$("$cli" receive --table "$E" --detector filter "$work/cq.wav" | sed -n 2p)
check "the filter detector reads the call" "CQ CQ DE TELVANE TELVANE K" "$(echo $whole)"
check "follow into a pipe writes the final text" "$whole" \
    "$("$cli" receive --table "$E" --detector filter --follow "$work/cq.wav")"
"$cli" receive --table "$E" --detector filter --follow --json - <"$work/cq.wav" >"$work/lines.json"
rebuilt() {
    python3 - "$1" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
print("".join(l["final"] for l in lines) + (lines[-1]["pending"] if lines else ""))
if any(set(l) != {"t", "final", "pending"} for l in lines):
    print("a line with other keys")
PY
}
check "follow --json rebuilds the text" "$whole" "$(rebuilt "$work/lines.json")"
check "follow --json writes more than a line per two seconds" "yes" "$(python3 - "$work/lines.json" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
print("yes" if len(lines) > lines[-1]["t"] / 2 else "no: %d lines in %.1f s" % (len(lines), lines[-1]["t"]))
PY
)"
# A live stream is read as it arrives: the whole call shows while the stream
# is still open, not once it ends (nor two seconds at a time).
check "follow shows the text before the stream ends" "CQ CQ DE TELVANE TELVANE K" "$(python3 - "$cli" "$E" "$work/cq.wav" <<'PY'
import json, subprocess, sys, threading, time
cli, table, path = sys.argv[1:4]
data = bytearray(open(path, "rb").read())
data[4:8] = b"\xff\xff\xff\xff"; data[42:46] = b"\xff\xff\xff\xff"
proc = subprocess.Popen([cli, "receive", "--table", table, "--detector", "filter", "--follow",
                         "--json", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
seen = {"final": "", "text": ""}
def read():
    for line in proc.stdout:
        item = json.loads(line)
        seen["final"] += item["final"]
        seen["text"] = seen["final"] + item["pending"]
threading.Thread(target=read, daemon=True).start()
proc.stdin.write(bytes(data)); proc.stdin.flush()
deadline = time.monotonic() + 30
while time.monotonic() < deadline and " ".join(seen["text"].split()) != "CQ CQ DE TELVANE TELVANE K":
    time.sleep(0.05)
print(" ".join(seen["text"].split()))  # as shown while the stream is open
proc.stdin.close(); proc.wait()
PY
)"
"$cli" receive --table "$E" --squelch 10 --follow --json "$work/cq.wav" >"$work/squelch.json"
check "follow --json with the squelch rebuilds its text" \
    "$("$cli" receive --table "$E" --squelch 10 "$work/cq.wav" | sed -n 2p)" "$(rebuilt "$work/squelch.json")"
check "--json without --follow is a usage error" "2" \
    "$(status "$cli" receive --table "$E" --json "$work/cq.wav")"
# Headers that no recording has, and what is not a file.
python3 - "$work" <<'PY'
import struct, sys
def wav(name, rate, tag=1, channels=1, bits=8, data=b"\x80" * 2000):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, (rate * align) & 0xFFFFFFFF, align, bits)
    body = b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    open(sys.argv[1] + "/" + name, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
wav("top.wav", 0x80000001); wav("rate1.wav", 1); wav("alaw.wav", 8000, tag=6)
PY
for case in "top.wav:sample rate 2147483649 Hz is out of range (1000 to 768000 Hz)" \
            "rate1.wav:sample rate 1 Hz is out of range (1000 to 768000 Hz)" "alaw.wav:A-law is not supported"; do
    file=${case%%:*}
    check "receive $file exits 1" "1" "$(status "$cli" receive --table "$E" "$work/$file")"
    check "receive $file says why" "telvane-cli: $work/$file: ${case#*:}" "$(cat "$work/stderr")"
done
check "receive a folder exits 1" "1" "$(status "$cli" receive --table "$E" "$work")"
check "receive a device exits 1" "1" "$(status timeout 10 "$cli" receive --table "$E" /dev/zero)"

printf 'start .\nend .\nA .-\nBB -\n' >"$work/bad.txt"
check "malformed source exits 1" "1" "$(status "$cli" make-table "$work/bad.txt" "$work/BAD.CWD")"
check "malformed source names its line" "yes" \
    "$(grep -q 'bad.txt:4:' "$work/stderr" && echo yes || echo no)"
check "malformed source writes nothing" "no" "$([ -e "$work/BAD.CWD" ] && echo yes || echo no)"

check "missing table exits 1" "1" "$(status "$cli" encode --table "$work/NONE.CWD" SOS)"
check "missing table says so in one line" "1" "$(wc -l <"$work/stderr")"
check "no command is a usage error" "2" "$(status "$cli")"
# Each command's usage error names the problem, then the usage of that command:
# "COMMAND ARGS|exit code|the problem|the usage's first line".
while IFS='|' read -r words code problem first; do
    # shellcheck disable=SC2086
    check "$words: exit code" "$code" "$(status "$cli" $words)"
    check "$words: the problem" "telvane-cli: $problem" "$(sed -n 1p "$work/stderr")"
    check "$words: its usage" "$first" "$(sed -n 2p "$work/stderr" | cut -c1-20)"
done <<ROWS
frobnicate|2|unknown command|usage: telvane-cli [
dump|2|dump takes one table file|usage: telvane-cli [
make-table $E|2|make-table takes a source and an output file|usage: telvane-cli [
decode --table|2|--table needs a file|usage: telvane-cli [
play --table $E --level 0 E|2|--level takes 1 to 10|usage: telvane-cli [
receive --table $E|2|receive takes one WAV file|usage: telvane-cli [
skim --table $E|2|skim takes one WAV file|  skim [--table FILE
keyd --frobnicate|2|unknown keyd argument --frobnicate|  keyd [--port N] [-
practice --table $E|2|--lesson N is required|  practice --table F
ROWS
help=$("$cli" --help)
for command in encode decode dump make-table play render receive skim keyd practice; do
    check "--help shows $command" "1" "$(grep -c "^  $command " <<<"$help")"
done
check "unknown command is a usage error" "2" "$(status "$cli" frobnicate)"
check "encode without a table is a usage error" "2" "$(status "$cli" encode SOS)"
check "table to a missing folder" "1" \
    "$(status "$cli" make-table "$sources/english.txt" "$work/none/X.CWD")"

# A table held by another opener cannot be used.
exec 9<>"$E"
flock -n 9
check "held table exits 1" "1" "$(status "$cli" encode --table "$E" SOS)"
check "held table is named as in use" "yes" "$(grep -q 'in use by another program' "$work/stderr" && echo yes || echo no)"
cp "$E" "$work/before.CWD"
check "held table is not replaced" "1" "$(status "$cli" make-table "$sources/japanese.txt" "$E")"
check "held table stays whole" "same" "$(cmp -s "$E" "$work/before.CWD" && echo same)"
exec 9>&-

# A save that cannot be finished (a file size limit stands in for a full disk)
# keeps the old table byte for byte and says so, naming the file.
python3 - >"$work/large.txt" <<'PY'
print("start -.-.-"); print("end .-.-.")
for n in range(0x4E00, 0x4E00 + 400):  # 400 kanji with a code page 932 form: a 3 KB table
    if chr(n).encode("cp932", "ignore"):
        print(chr(n), ".-")
PY
check "full disk exits 1" "1" "$(ulimit -f 1; status "$cli" make-table "$work/large.txt" "$E")"
check "full disk keeps the table" "same" "$(cmp -s "$E" "$work/before.CWD" && echo same)"
check "full disk names the file" "yes" "$(grep -q "ENGLISH.CWD.*元の内容はそのまま" "$work/stderr" && echo yes || echo no)"
check "full disk leaves no new file" "" "$(ls -A "$work" | grep '^\.')"
check "render to a missing folder" "1" "$(status "$cli" render --table "$E" -o "$work/none/x.wav" SOS)"

# Tables and texts.
head -c 12 "$E" >"$work/SHORT.CWD"
for command in encode decode; do
    check "$command with a short table exits 1" "1" "$(status "$cli" $command --table "$work/SHORT.CWD" A)"
    check "$command with a short table says so" "yes" \
        "$(grep -q 'too short to hold the start and end signs' "$work/stderr" && echo yes || echo no)"
done
check "encode names what has no code" "0" "$(status "$cli" encode --table "$E" 'SaäS😀a')"
check "one warning line" "telvane-cli: warning: the table has no code for: a, ä, 😀" "$(cat "$work/stderr")"
check "decode names codes without a character" "0" "$(status "$cli" decode --table "$E" '... ........ ---')"
check "decode warning" "telvane-cli: warning: the table has no character for: ････････" "$(cat "$work/stderr")"
printf 'start .\nend .\nA .-\n\0 -\n' >"$work/nul.txt"
check "NUL in a source exits 1" "1" "$(status "$cli" make-table "$work/nul.txt" "$work/NUL.CWD")"
check "NUL names its line" "yes" "$(grep -q 'nul.txt:4: a NUL character' "$work/stderr" && echo yes || echo no)"
printf 'start .\nend .\nA .-\nB -...\nA --\n' >"$work/twice.txt"
check "a character twice is built" "0" "$(status "$cli" make-table "$work/twice.txt" "$work/TWICE.CWD")"
check "a character twice names both lines" "yes" \
    "$(grep -q 'twice.txt:5: warning: "A" is listed again; line 3' "$work/stderr" && echo yes || echo no)"
check "the first of the two wins" " ･-" "$("$cli" encode --table "$work/TWICE.CWD" A)"
cp "$work/twice.txt" "$work/keep.txt"
check "output onto the source exits 1" "1" "$(status "$cli" make-table "$work/twice.txt" "$work/twice.txt")"
check "the source stays" "same" "$(cmp -s "$work/twice.txt" "$work/keep.txt" && echo same)"

# A character without a code page 932 form is skipped wherever it stands, and
# named; the rest of the text is converted.
for case in "éABC:  ･- -･･･ -･-･" "AéBC: ･-  -･･･ -･-･" "ABCé: ･- -･･･ -･-･ " "é: " "AéBéC: ･-  -･･･  -･-･"; do
    text=${case%%:*}
    check "encode $text" "${case#*:}" "$("$cli" encode --table "$E" "$text" 2>"$work/stderr")"
    check "encode $text names é" "telvane-cli: warning: the table has no code for: é" "$(cat "$work/stderr")"
done
for case in "é .- -...:AB" ".- é -...:AB" ".- -... é:AB"; do
    morse=${case%%:*}
    check "decode $morse" "${case#*:}" "$("$cli" decode --table "$E" "$morse" 2>/dev/null)"
done
# What is sent in its parts is not named; what is skipped is.
check "encode voiced, small and semi-voiced kana" " ･-･･ ･･ ･--･ -･･･ ･･--･" \
    "$("$cli" encode --table "$J" ガッパ 2>"$work/stderr")"
check "kana sent in parts raise no warning" "" "$(cat "$work/stderr")"
"$cli" render --table "$J" -o "$work/kana.wav" ガッパAB 2>"$work/stderr"
check "render names only what it skips" "telvane-cli: warning: the table has no code for: A, B" \
    "$(cat "$work/stderr")"

# Text from a pipe: a line out for each line in, each written before the next
# line is read, so the tool works as a filter.
coproc filter { "$cli" encode --table "$E"; }
echo SOS >&"${filter[1]}"
IFS= read -r -t 20 first <&"${filter[0]}"
check "filter: the first line comes before the second is sent" " ･･･ --- ･･･" "$first"
echo E >&"${filter[1]}"
IFS= read -r -t 20 second <&"${filter[0]}"
check "filter: the second line" " ･" "$second"
exec {filter[1]}>&-
wait "$filter_PID"
check "filter ends with its input" "0" "$?"
check "decode lines" "$(printf 'SOS\nE\n\nT')" "$(printf '... --- ...\n.\n\n-\n' | "$cli" decode --table "$E")"
printf 'SOS\r\nE\n' >"$work/text.txt"
check "encode --file" "$(printf ' ･･･ --- ･･･\n ･')" "$("$cli" encode --table "$E" --file "$work/text.txt")"
check "--file and a text is a usage error" "2" "$(status "$cli" encode --table "$E" --file "$work/text.txt" SOS)"
check "--file of a missing file exits 1" "1" "$(status "$cli" encode --table "$E" --file "$work/none.txt")"
check "--file of a device exits 1" "1" "$(status timeout 10 "$cli" encode --table "$E" --file /dev/zero)"
printf 'E\n' | "$cli" render --table "$E" --level 10 -o "$work/piped.wav"
check "render reads its text from a pipe" "same" "$(cmp -s "$work/piped.wav" "$work/e.wav" && echo same)"
# A text longer than one argument may be (128 KB).
python3 -c 'print("SOS " * 50000)' >"$work/long.txt"
"$cli" encode --table "$E" <"$work/long.txt" >"$work/long.out"
check "a long line gives one line" "1" "$(wc -l <"$work/long.out")"
check "a long line is converted whole" "50000" "$(grep -o -- '---' "$work/long.out" | wc -l)"

# Inputs that would lose a file, or never end.
cp "$E" "$work/keep.CWD"
check "render onto its table exits 1" "1" "$(status "$cli" render --table "$E" -o "$E" SOS)"
ln -s "$E" "$work/link.CWD"
check "render onto its table through a link exits 1" "1" "$(status "$cli" render --table "$work/link.CWD" -o "$E" SOS)"
check "and says why" "yes" "$(grep -q 'is the table itself' "$work/stderr" && echo yes || echo no)"
check "the table stays" "same" "$(cmp -s "$E" "$work/keep.CWD" && echo same)"
check "make-table of a device exits 1" "1" "$(status timeout 10 "$cli" make-table /dev/zero "$work/Z.CWD")"
check "make-table of a device writes nothing" "no" "$([ -e "$work/Z.CWD" ] && echo yes || echo no)"
head -c $((16 * 1024 * 1024 + 1)) /dev/zero | tr '\0' 'x' >"$work/huge.txt"
check "a source over the limit exits 1" "1" "$(status "$cli" make-table "$work/huge.txt" "$work/H.CWD")"
check "and names the limit" "yes" "$(grep -q 'larger than 16 MB' "$work/stderr" && echo yes || echo no)"
check "an unreadable table names the file and why" \
    "telvane-cli: cannot open table /dev/zero: ファイル読込エラー /dev/zero を開けませんでした（a device, not a regular file）。" \
    "$(status "$cli" encode --table /dev/zero SOS >/dev/null; cat "$work/stderr")"

[ "$failures" -eq 0 ]
