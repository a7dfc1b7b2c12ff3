#!/usr/bin/env bash
# Prints how much longer telvane-cli takes than iconv to convert 1 MB of text
# read from standard input, for texts whose characters the table lacks in part:
# kana mixed with Latin letters through JAPANESE, kanji mixed with Latin letters
# through ENGLISH, and for comparison text the table holds.
#   bench/cli_conversion_ratio.sh build/bench/bin/telvane-cli
# (a Release build; the tables are built from tables/ into a scratch folder)
set -eu
cli=$1
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" make-table "$top/tables/english.txt" "$work/ENGLISH.CWD"
"$cli" make-table "$top/tables/japanese.txt" "$work/JAPANESE.CWD"

python3 - "$work" <<'PY'
import random, sys
random.seed(1)
kana = [chr(c) for c in range(0x30A2, 0x30F3)]
kanji = [chr(c) for c in range(0x4E00, 0x4F00) if chr(c).encode("cp932", "ignore")]
latin = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
def text(name, pools):
    lines, size = [], 0
    while size < 1 << 20:
        line = "".join(random.choice(random.choice(pools)) for _ in range(60))
        lines.append(line)
        size += len(line.encode()) + 1
    open(sys.argv[1] + "/" + name, "w").write("\n".join(lines) + "\n")
text("kana-latin.txt", [kana, latin])
text("kanji-latin.txt", [kanji, latin])
text("latin.txt", [[c for c in latin if c.isupper()]])
PY

best() { # command...: the best of five wall times, in seconds
    local best=
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        local t=$((end - start))
        [ -z "$best" ] || [ "$t" -lt "$best" ] && best=$t
    done
    echo "$best"
}
printf '%-16s %-13s %10s %10s %7s\n' text table iconv/ms cli/ms ratio
for row in "kana-latin.txt JAPANESE" "kanji-latin.txt ENGLISH" "latin.txt ENGLISH"; do
    set -- $row
    iconv_ns=$(best sh -c "iconv -f UTF-8 -t CP932 <'$work/$1'")
    cli_ns=$(best sh -c "'$cli' encode --table '$work/$2.CWD' <'$work/$1'")
    awk -v t="$1" -v table="$2" -v i="$iconv_ns" -v c="$cli_ns" \
        'BEGIN { printf "%-16s %-13s %10.1f %10.1f %7.1f\n", t, table, i / 1e6, c / 1e6, c / i }'
done
