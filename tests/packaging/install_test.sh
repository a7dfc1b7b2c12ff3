#!/usr/bin/env bash
# Checks an installed tree as the Debian package installs it: under /usr, with
# the desktop's validators, the manual pages, the shell completion, and the
# installed programs: telvane-cli on the installed tables, telvane as the menu
# entry starts it.
#   install_test.sh CMAKE BUILD APP_ID VERSION
#       installs BUILD under /usr into a staging folder, as the package's rules do
#   install_test.sh --tree ROOT PREFIX APP_ID VERSION
#       checks the tree the package's rules installed in ROOT (debian/telvane)
set -u
. "$(dirname "$0")/../support/checks.sh"
yes_if() { "$@" && echo yes || echo no; }

for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run the README's test command"; exit 1; }
done

if [ "$1" = --tree ]; then
    root=$2 prefix=$3 app_id=$4 version=$5
else
    cmake=$1 build=$2 app_id=$3 version=$4
    prefix=/usr
    root=$work/root
    DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
fi
top=$root$prefix

for file in bin/telvane bin/telvane-cli share/telvane/help/index.html \
            share/telvane/tables/ENGLISH.CWD share/telvane/tables/JAPANESE.CWD \
            "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
            "share/icons/hicolor/scalable/apps/$app_id.svg" \
            share/man/man1/telvane.1.gz share/man/man1/telvane-cli.1.gz \
            share/bash-completion/completions/telvane-cli; do
    check "installed $file" yes "$(yes_if test -s "$top/$file")"
done

# The shipped keyer library lies where the program's run path points.
runpath=$(readelf -d "$top/bin/telvane" | sed -n 's/.*runpath: \[\$ORIGIN\/\(.*\)\]/\1/p')
check "the keyer library in the run path's folder" yes \
    "$(yes_if test -s "$top/bin/$runpath/libusbif4cw.so")"

desktop=$top/share/applications/$app_id.desktop
check "desktop-file-validate" "" "$(desktop-file-validate "$desktop" 2>&1)"
appstream=$(appstreamcli validate --no-net "$top/share/metainfo/$app_id.metainfo.xml" 2>&1)
check "appstreamcli validate" 0 "$?"
grep -v -e '^$' -e 'Validation was successful' <<<"$appstream" | grep -v 'cid-contains-uppercase-letter'
check "metainfo names the version" yes \
    "$(yes_if grep -q "<release version=\"$version\"" "$top/share/metainfo/$app_id.metainfo.xml")"

# The manual pages read without a warning, and name every command and option
# that the programs' own usage names.
export LC_ALL=C.UTF-8 MANWIDTH=100
export ASAN_OPTIONS=detect_leaks=0
for program in telvane telvane-cli; do
    page=$top/share/man/man1/$program.1.gz
    check "man -l $program: no warnings" "" "$(man --warnings -l "$page" 2>&1 >/dev/null)"
    text=$(man -l "$page" 2>/dev/null)
    usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$top/bin/$program" --help)
    check "$program --help exits 0" 0 "$?"
    missing=""
    for word in $(grep -oE -- '(--?[a-z][a-z-]*|^  [a-z][a-z-]+)' <<<"$usage" | tr -d ' ' | sort -u); do
        grep -qF -- "$word" <<<"$text" || missing="$missing $word"
    done
    check "man page of $program names all of --help" "" "$missing"
    check "$program --version" "$program $version" \
        "$(env -u DISPLAY -u WAYLAND_DISPLAY "$top/bin/$program" --version)"
done

# The installed command-line tool on the installed tables.
cli=$top/bin/telvane-cli
tables=$top/share/telvane/tables
check "encode with the installed table" " ･･･ --- ･･･" "$("$cli" encode --table "$tables/ENGLISH.CWD" SOS)"
check "decode with the installed kana table" "イロハ" \
    "$("$cli" decode --table "$tables/JAPANESE.CWD" '.- .-.- -...')"
check "dump the installed table" "start	-.-.-" "$("$cli" --ascii dump "$tables/ENGLISH.CWD" | head -1)"

# The completion offers the commands, a command's options and the tables.
completion=$top/share/bash-completion/completions/telvane-cli
if [ -f /usr/share/bash-completion/bash_completion ]; then
    complete_words() { # the words typed so far, the last one being completed
        (cd "$tables" && bash -c '. /usr/share/bash-completion/bash_completion; . "$0"
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _telvane_cli telvane-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' "$completion" "$@")
    }
    check "completion of a command" "encode " "$(complete_words telvane-cli enc)"
    check "completion of an option" "--file --framing " "$(complete_words telvane-cli play --f)"
    check "completion of a table" "ENGLISH.CWD JAPANESE.CWD " "$(complete_words telvane-cli encode --table "")"
else
    check "completion reads as bash" "" "$(bash -n "$completion" 2>&1)"
fi

# The program as the menu entry starts it, with the installed folder on the path
# and a home of its own: ~/Telvane is made with the bundled tables.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
check "the menu entry starts telvane in ~/Telvane" "telvane --home" "$exec_line"
start_from_menu() { # home; waits until the program has set the folder up and runs on
    HOME=$1 PATH="$top/bin:$PATH" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work \
        $exec_line >"$work/telvane.log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 100); do
        [ -d "$1/Telvane" ] && sleep 1 && break
        sleep 0.1
    done
    local running=no
    kill -0 $pid 2>/dev/null && running=yes
    kill $pid 2>/dev/null; wait $pid 2>/dev/null
    echo $running
}
check "started from the menu it runs" yes "$(start_from_menu "$work/home")"
# TLV.INI.lock: the lock that two programs saving the settings at once take.
# Ended by a termination request as by closing its window: the settings are saved.
check "~/Telvane got the bundled tables" "ENGLISH.CWD JAPANESE.CWD TLV.INI TLV.INI.lock" \
    "$(cd "$work/home/Telvane" && echo *)"
check "the tables are the installed ones" yes \
    "$(yes_if cmp -s "$tables/ENGLISH.CWD" "$work/home/Telvane/ENGLISH.CWD")"

mkdir -p "$work/own/Telvane"
echo "my table" >"$work/own/Telvane/Mine.cwd"
check "with a table of the user's it runs" yes "$(start_from_menu "$work/own")"
check "a table of the user's is all it finds there" "Mine.cwd TLV.INI TLV.INI.lock" \
    "$(cd "$work/own/Telvane" && echo *)"
check "and it is left as it was" "my table" "$(cat "$work/own/Telvane/Mine.cwd")"

for wrong in "--frobnicate" "--folder" "--home --folder $work/other"; do
    check "telvane $wrong is a usage error" 2 \
        "$(HOME=$work/home QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$top/bin/telvane" $wrong \
            >/dev/null 2>&1; echo $?)"
done
check "and starts nothing" no "$(yes_if test -e "$work/other")"

[ "$failures" -eq 0 ]
