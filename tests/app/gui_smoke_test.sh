#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb) with a window manager, waits
# for its main window, types SOS and Enter and plays it as a user would, saves
# screenshots and closes it.
set -u
exe=$1
tables=$2
shots=$3
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$tables"/*.CWD "$work"/

for tool in xvfb-run xdotool import openbox wmctrl; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run the README's test command"; exit 1; }
done

export TELVANE_WORK="$work" TELVANE_EXE="$exe" TELVANE_SHOTS="$shots"
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    set -u
    cd "$TELVANE_WORK"
    # A window manager, so the window is decorated, activated and closed as on a desktop.
    openbox --sm-disable >/dev/null 2>&1 &
    sleep 0.5
    # Starts the program and waits for its main window: sets pid and window.
    start_telvane() {
        "$TELVANE_EXE" >"$TELVANE_WORK/out.log" 2>&1 &
        pid=$!
        window=""
        for _ in $(seq 1 100); do
            window=$(xdotool search --name "^Telvane Ver.4.01$" 2>/dev/null | head -n 1)
            [ -n "$window" ] && break
            sleep 0.2
        done
        if [ -z "$window" ]; then
            echo "the main window did not appear"; cat "$TELVANE_WORK/out.log"; kill $pid; exit 1
        fi
        sleep 1
    }
    start_telvane
    import -window root "$TELVANE_SHOTS/main-window.png"
    xdotool windowactivate --sync "$window"
    xdotool type --delay 50 "sos"
    xdotool key Return
    sleep 1
    import -window root "$TELVANE_SHOTS/main-window-sos.png"
    # The play button, the third of the tool bar (23 pixels apart).
    xdotool mousemove --window "$window" $((2 * 23 + 11)) 11 click 1
    sleep 1.5
    import -window root "$TELVANE_SHOTS/main-window-playing.png"
    sleep 5
    kill -0 $pid 2>/dev/null || { echo "the program ended during playback"; cat "$TELVANE_WORK/out.log"; exit 1; }
    # Without a sound device the play command says so in a box; answer it.
    box=$(xdotool search --name "^Telvane$" 2>/dev/null | head -n 1)
    if [ -n "$box" ]; then
        echo "a message box came up (no sound device?); answering it"
        import -window root "$TELVANE_SHOTS/message-box.png"
        xdotool windowactivate --sync "$box" key Return
        sleep 0.5
    fi
    wmctrl -i -c "$window"
    for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    if kill -0 $pid 2>/dev/null; then echo "the program did not end"; kill $pid; exit 1; fi
    wait $pid; code=$?
    cat "$TELVANE_WORK/out.log"
    [ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }
    [ -f "$TELVANE_WORK/TLV.INI" ] || { echo "no TLV.INI after closing"; exit 1; }

    # Started again: closing the main window during a reception ends the
    # program, and so does a termination request.
    for ending in close term; do
        rm -f "$TELVANE_WORK/TLV.INI"
        start_telvane
        # The receive button, the fifth of the tool bar.
        xdotool mousemove --window "$window" $((4 * 23 + 11)) 11 click 1
        sleep 3
        import -window root "$TELVANE_SHOTS/receiving-before-$ending.png"
        if [ $ending = close ]; then wmctrl -i -c "$window"; else kill -TERM $pid; fi
        for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
        if kill -0 $pid 2>/dev/null; then
            import -window root "$TELVANE_SHOTS/receiving-not-ended-$ending.png"
            echo "the program did not end on $ending during a reception"; kill -KILL $pid; exit 1
        fi
        wait $pid; code=$?
        [ "$code" -eq 0 ] || { echo "exit code $code after $ending"; cat "$TELVANE_WORK/out.log"; exit 1; }
        [ -f "$TELVANE_WORK/TLV.INI" ] || { echo "no TLV.INI after $ending"; exit 1; }
    done
    echo "screenshots in $TELVANE_SHOTS"
'
