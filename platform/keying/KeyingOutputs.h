#pragma once
// The keying server's outputs on this machine's own keys: the tone and the
// serial keyer library.

#include "core/keying/KeyingOutput.h"
#include "core/sound/ToneOutput.h"

#include <atomic>
#include <string>

namespace telvane {

class KeyerLibrary;

// The tone output: each edge reaches it time-stamped as it happens.
class ToneKeyingOutput : public keying::KeyingOutput {
public:
    explicit ToneKeyingOutput(ToneOutput& tone) : tone_(tone) {}
    std::string name() const override { return "tone"; }
    void keyDown() override;
    void keyUp() override { tone_.keyUp(); }
    bool keysAhead() const override { return tone_.keysAhead(); }
    // A text sounds from a long stream, which rides over a busy machine.
    void beforeText() override {
        tone_.setDepth(ToneOutput::Depth::Planned);
        tone_.prepare();
    }
    void keyAt(bool down, std::chrono::steady_clock::time_point when) override;
    void keyUpFrom(std::chrono::steady_clock::time_point when) override { tone_.keyUpFrom(when); }
    std::chrono::microseconds soundDelay() const override { return tone_.soundDelay(); }
    // The built-in tone, less its fall: a tune is the tone again and again.
    long long longestMark_us() const override;
    bool silenceable() const override { return true; }
    void setSilent(bool silent) override { silent_ = silent; }
    std::string afterText() override;

private:
    ToneOutput& tone_;
    int stalls_ = 0; // as last reported
    std::atomic<bool> silent_{false};
};

// The keyer library as the program loads it (libusbif4cw.so, the shipped one
// keying a serial line with its PTT as [Keyer] of TLV.INI says). Opened for the
// whole life of the server, so the port's PTT lead and tail work as in a
// playback.
class SerialKeyingOutput : public keying::KeyingOutput {
public:
    explicit SerialKeyingOutput(KeyerLibrary& keyer) : keyer_(keyer) {}
    ~SerialKeyingOutput() override;
    SerialKeyingOutput(const SerialKeyingOutput&) = delete;
    SerialKeyingOutput& operator=(const SerialKeyingOutput&) = delete;

    // False, with the reason, when the library does not load or open.
    bool open(std::string& why);
    std::string name() const override { return "serial keyer"; }
    void keyDown() override;
    void keyUp() override;

private:
    KeyerLibrary& keyer_;
    bool open_ = false;
};

} // namespace telvane
