/*
 * Reduces each input frame to one mono value, steps through those values at the ratio of the two
 * rates, interpolating between neighbours, and packs each result into a byte. The position and the
 * last frame are kept between calls, so the interpolation runs on across blocks. finish belongs
 * after the last convert.
 */
#include "core/sound/CaptureConverter.h"

#include "core/sound/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telvane {

// 44100 Hz gives a step of 4, so every fourth frame is taken.
CaptureConverter::CaptureConverter(OutputFormat input)
    : input_(input), step_(double(input.rate_hz) / kSampleRate_hz) {}

float cleanFloatSample(double value) {
    // NaN compares false with both bounds and would pass through clamp.
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, -1.0, 1.0));
}

double CaptureConverter::frameValue(const char* frame) const {
    double sum = 0;
    const int bytes = input_.bytesPerSample();
    for (int c = 0; c < input_.channels; ++c) {
        const char* sample = frame + c * bytes;
        switch (input_.sample) {
        case OutputFormat::Sample::UInt8:
            sum += (static_cast<std::uint8_t>(*sample) - 128) / 128.0;
            break;
        case OutputFormat::Sample::Int16: {
            // Copied bytewise because the buffer need not be aligned for the type.
            std::int16_t v;
            std::memcpy(&v, sample, 2);
            sum += v / 32768.0;
            break;
        }
        case OutputFormat::Sample::Int32: {
            std::int32_t v;
            std::memcpy(&v, sample, 4);
            sum += v / 2147483648.0;
            break;
        }
        case OutputFormat::Sample::Float: {
            float v;
            std::memcpy(&v, sample, 4);
            sum += cleanFloatSample(v);
            break;
        }
        }
    }
    return sum / input_.channels;
}

void CaptureConverter::convert(const char* data, std::size_t bytes,
                               std::vector<std::uint8_t>& out) {
    const std::size_t frameBytes = static_cast<std::size_t>(input_.bytesPerFrame());
    const std::size_t frames = bytes / frameBytes;
    // Also keeps value(0) and value(frames - 1) below inside the data.
    if (frames == 0)
        return;
    // Point 0 is the last frame of the previous call, point j the frame j - 1
    // of this one; an output sample between two points waits for the second.
    auto value = [&](std::size_t i) { return frameValue(data + i * frameBytes); };
    auto at = [&](std::size_t j) { return j == 0 ? previous_ : value(j - 1); };
    if (!started_) {
        previous_ = value(0);
        position_ = 1; // the first output sample is the first frame itself
        started_ = true;
    }
    // With a step of 2 and 5 frames in the first call, positions 1 and 3 give frames 0 and 2.
    // Position 5 would need a point 6, so it waits and becomes 0 below, which is the last frame,
    // now held in previous_.
    while (position_ < double(frames)) {
        const auto whole = static_cast<std::size_t>(position_);
        const double a = at(whole);
        const double v = a + (at(whole + 1) - a) * (position_ - double(whole));
        out.push_back(sample(v));
        position_ += step_;
    }
    previous_ = value(frames - 1);
    position_ -= double(frames);
}

std::uint8_t CaptureConverter::sample(double value) {
    // Full scale 1.0 would give 256, hence the upper bound.
    return static_cast<std::uint8_t>(std::clamp(std::lround(128.0 + value * 128.0), 0L, 255L));
}

void CaptureConverter::finish(std::vector<std::uint8_t>& out) {
    // The tolerance absorbs rounding from the repeated steps. Moving the position on keeps a
    // second call from appending the sample again.
    if (started_ && position_ < 1e-9) {
        out.push_back(sample(previous_));
        position_ += step_;
    }
}

} // namespace telvane
