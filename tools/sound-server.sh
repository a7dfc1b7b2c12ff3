#!/usr/bin/env bash
# A private PulseAudio daemon for the tests: a null sink as the default output,
# and as the default input a source remapped from that sink's monitor, so that
# capture hears what is played. Source this file; it exports XDG_RUNTIME_DIR
# and defines stop_sound_server. Nothing needs the machine's sound card.
start_sound_server() {
    if ! command -v pulseaudio >/dev/null; then
        echo "sound server: pulseaudio is not installed; the audio tests will skip"
        return 0
    fi
    export XDG_RUNTIME_DIR
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/telvane-sound.XXXXXX)
    chmod 700 "$XDG_RUNTIME_DIR"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --log-target=file:"$XDG_RUNTIME_DIR/pulseaudio.log" \
        --load="module-native-protocol-unix" \
        --load="module-null-sink sink_name=telvane_out rate=44100" \
        --load="module-remap-source master=telvane_out.monitor source_name=telvane_in" &
    SOUND_SERVER_PID=$!
    for _ in $(seq 1 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "sound server: PulseAudio did not start; the audio tests will skip"
        cat "$XDG_RUNTIME_DIR/pulseaudio.log" 2>/dev/null | tail -5
        return 0
    fi
    pactl set-default-sink telvane_out
    pactl set-default-source telvane_in
    echo "sound server: PulseAudio with a null sink in $XDG_RUNTIME_DIR"
}

stop_sound_server() {
    if [ -n "${SOUND_SERVER_PID:-}" ]; then
        kill "$SOUND_SERVER_PID" 2>/dev/null
        wait "$SOUND_SERVER_PID" 2>/dev/null
        rm -rf "$XDG_RUNTIME_DIR"
    fi
}
