#pragma once
// The tone of the playback: key down starts the built-in tone from its first
// sample, key up stops it at once. In between the output plays the tone's
// samples and, should a key-down outlast them, silence.

#include <chrono>

namespace telvane {

class ToneOutput {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ToneOutput() = default;
    // Opens the output device when it is not open yet; false when there is none.
    virtual bool prepare() = 0;
    virtual void keyDown() = 0;
    virtual void keyUp() = 0;

    // An output that renders its stream ahead takes edges known in advance (a
    // planned text) with their own times: each then sounds at the sample of its
    // time plus the output's latency, however late the caller's thread ran, as
    // long as it came before that sample was rendered (a few tens of
    // milliseconds after its time). The caller opens the output with prepare
    // first.
    virtual bool keysAhead() const { return false; }
    virtual void keyAt(bool /*down*/, Clock::time_point /*when*/) {}
    // Drops the edges handed over for after `when` and puts the key up there.
    virtual void keyUpFrom(Clock::time_point /*when*/) {}

    // Silences the output at once, also what is already on its way to the
    // device (the program is ending).
    virtual void cutOff() {}
    // How often the sound server stopped taking the tone long enough for what
    // it holds to run out: each time the output fell silent where it should
    // have sounded, or a key edge moved.
    virtual int stalls() const { return 0; }
    // The device went away while open (the sound server ended): nothing sounds
    // any more, and a playback should end. The next prepare opens anew.
    virtual bool lost() const { return false; }
};

// No output device.
class NoToneOutput : public ToneOutput {
public:
    bool prepare() override { return false; }
    void keyDown() override {}
    void keyUp() override {}
};

} // namespace telvane
