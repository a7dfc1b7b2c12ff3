#pragma once
// The tone of the playback: key down starts the built-in tone from its first
// sample, key up stops it at once. In between the output plays the tone's
// samples and, should a key-down outlast them, silence.

namespace telvane {

class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Opens the output device when it is not open yet; false when there is none.
    virtual bool Prepare() = 0;
    virtual void KeyDown() = 0;
    virtual void KeyUp() = 0;
};

// The process-wide tone output; without one installed there is no device.
ToneOutput& Tone();
void SetToneOutput(ToneOutput* output);

} // namespace telvane
