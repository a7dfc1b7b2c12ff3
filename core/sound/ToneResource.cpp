#include "core/sound/ToneResource.h"

#include "core/sound/WavFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvane {
namespace {

constexpr double kFrequency_hz = 808.0;
constexpr double kAmplitude = 40.0;
constexpr std::size_t kRiseSamples = 150;
constexpr std::size_t kFallSamples = 60;

std::vector<std::uint8_t> makeTone() {
    std::vector<std::uint8_t> samples(kToneSampleCount);
    for (std::size_t i = 0; i < kToneSampleCount; ++i) {
        double envelope = 1.0;
        if (i < kRiseSamples)
            envelope = static_cast<double>(i) / kRiseSamples;
        else if (i >= kToneSampleCount - kFallSamples)
            envelope = static_cast<double>(kToneSampleCount - 1 - i) / kFallSamples;
        const double phase =
            2.0 * std::numbers::pi * kFrequency_hz * static_cast<double>(i) / kSampleRate_hz;
        const double value = 128.0 + kAmplitude * envelope * std::sin(phase);
        samples[i] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return samples;
}

} // namespace

const std::vector<std::uint8_t>& toneSamples() {
    static const std::vector<std::uint8_t> samples = makeTone();
    return samples;
}

std::vector<std::uint8_t> toneWavFile() {
    return makeWav(toneSamples());
}

} // namespace telvane
