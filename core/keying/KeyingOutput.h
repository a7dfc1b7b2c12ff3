#pragma once
// Where the keying server sends: a key with edges (the tone, a serial line) or
// a radio's own keyer that takes the text. Called from the session's sending
// thread only.

#include <chrono>
#include <string>
#include <string_view>

namespace telvane::keying {

class KeyingOutput {
public:
    virtual ~KeyingOutput() = default;
    // What the log calls it ("tone", "serial /dev/ttyUSB0").
    virtual std::string name() const = 0;

    virtual void keyDown() = 0;
    virtual void keyUp() = 0;

    // An output that renders ahead (the tone) is handed each edge of a text
    // some time before it is due, with the time it is due, instead of being
    // keyed as the time comes: a late wake-up of the sending thread then moves
    // no edge. beforeText readies it (opens the stream) before the text's start
    // is fixed.
    virtual bool keysAhead() const { return false; }
    virtual void beforeText() {}
    virtual void keyAt(bool /*down*/, std::chrono::steady_clock::time_point /*when*/) {}
    // An abort: drops the edges handed over for after `when`, key up there.
    virtual void keyUpFrom(std::chrono::steady_clock::time_point /*when*/) {}
    // How far behind its time such an output sounds an edge.
    virtual std::chrono::microseconds soundDelay() const { return {}; }

    // The longest key-down the output sounds whole, in microseconds; a longer
    // mark (a tune) is keyed again at once after it. 0: no limit.
    virtual long long longestMark_us() const { return 0; }

    // A push-to-talk the server switches itself; without one, PTT requests are
    // answered with a log line.
    virtual bool hasPtt() const { return false; }
    virtual void setPtt(bool /*on*/) {}

    // A radio's keyer is handed each stretch of text at its speed, and stopped
    // on an abort; such an output is never keyed by edges.
    virtual bool sendsText() const { return false; }
    // False, with the reason, when the radio refused it.
    virtual bool sendText(std::string_view /*ascii*/, int /*speed_wpm*/, std::string& /*why*/) {
        return false;
    }
    // Empty when the radio stopped, else why it could not.
    virtual std::string stopText() { return {}; }

    // After each text: a line for the log when the output went wrong meanwhile
    // (the sound server ran dry), else empty.
    virtual std::string afterText() { return {}; }

    // Tone 0 silences a tone output; other outputs ignore it.
    virtual bool silenceable() const { return false; }
    virtual void setSilent(bool /*silent*/) {}
};

} // namespace telvane::keying
