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
    // How far each edge sounds behind its time, once open.
    virtual std::chrono::microseconds soundDelay() const { return {}; }

    // How much such an output keeps queued in the sound server. Live: little,
    // so a key pressed now sounds soon. Planned: several hundred milliseconds,
    // so a busy machine that holds the server up for a moment breaks no element
    // of a text handed over ahead; an abort then silences what is queued. A key
    // down or up given now (keyDown, keyUp) asks for Live. The change waits for
    // the key to be up with no edge waiting, so no text is moved in its middle.
    enum class Depth { Live, Planned };
    virtual void setDepth(Depth /*depth*/) {}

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
