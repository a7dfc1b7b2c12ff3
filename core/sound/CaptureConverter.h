#pragma once
// Turns captured PCM of any common layout into the capture format: unsigned
// 8-bit mono at 11025 samples per second, silence 128. Channels are averaged;
// the rate is converted by linear interpolation, carried across calls. Float
// samples are cleaned (cleanFloatSample) before anything else is done with them.

#include "core/sound/ToneGenerator.h"

#include <cstdint>
#include <vector>

namespace telvane {

// A float sample as every capture path takes it: NaN is silence, and values
// beyond full scale (infinities, 1e30) are full scale of their sign.
float cleanFloatSample(double value);

class CaptureConverter {
public:
    explicit CaptureConverter(OutputFormat input);
    // Appends the converted samples of `bytes` bytes of whole frames.
    void convert(const char* data, std::size_t bytes, std::vector<std::uint8_t>& out);
    // At the end of the input: appends the sample that falls on the very last
    // frame, which otherwise waits for a frame after it.
    void finish(std::vector<std::uint8_t>& out);

private:
    double frameValue(const char* frame) const; // -1 .. 1
    static std::uint8_t sample(double value);
    OutputFormat input_;
    double step_;         // input frames per output sample
    double position_ = 0; // of the next output sample, in frames after `previous_`
    double previous_ = 0; // the last input frame of the previous call
    bool started_ = false;
};

} // namespace telvane
