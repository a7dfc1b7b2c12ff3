#pragma once
// The filter detector's mixer: mixes the input down to 0 Hz with an
// oscillator at the pitch followed, sums each 8 samples into one step (1/8 of
// the sample rate) and averages the steps over a length set from the speed
// (about one dot: the matched filter of on/off keying). Each step's power, in
// dB, is the envelope the marks are decided from.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace telvane {

class ToneMixer {
public:
    static constexpr double kRate_hz = 11025;
    static constexpr int kDecimation = 8;
    static constexpr double kStepRate_hz = kRate_hz / kDecimation;
    static constexpr double kFloor_db = -60; // the envelope's power never reads lower

    ToneMixer();
    // The oscillator's frequency; its phase goes on.
    void tune(double pitch_hz);
    // The steps averaged, clamped to 3 .. 512; the sum is formed
    // again from the steps held.
    void setFilterLength(int steps);
    int filterLength() const { return filterSteps_; }
    // Steps made so far.
    std::uint64_t steps() const { return steps_; }
    // Mixes one sample; the envelope's power in dB when it completed a step.
    // Inline: it runs for every sample.
    std::optional<float> mix(std::uint8_t sample);

private:
    static constexpr std::size_t kRing = 1024; // steps of the filter's memory, a power of two

    double oscRe_ = 1, oscIm_ = 0, rotRe_ = 1, rotIm_ = 0;
    double accRe_ = 0, accIm_ = 0;
    int accCount_ = 0;
    std::vector<double> ringRe_, ringIm_;
    double sumRe_ = 0, sumIm_ = 0;
    int filterSteps_ = 0;
    std::uint64_t steps_ = 0;
};

inline std::optional<float> ToneMixer::mix(std::uint8_t sample) {
    const double v = static_cast<double>(sample) - 128.0;
    accRe_ += v * oscRe_;
    accIm_ += v * oscIm_;
    const double re = oscRe_ * rotRe_ - oscIm_ * rotIm_;
    oscIm_ = oscRe_ * rotIm_ + oscIm_ * rotRe_;
    oscRe_ = re;
    if (++accCount_ < kDecimation)
        return std::nullopt;
    // One step: the oscillator is kept on the unit circle, the step enters the
    // filter's ring and the oldest leaves the sum.
    const double norm = 1.0 / std::sqrt(oscRe_ * oscRe_ + oscIm_ * oscIm_);
    oscRe_ *= norm;
    oscIm_ *= norm;
    const std::size_t in = steps_ & (kRing - 1);
    const std::size_t out = (steps_ - static_cast<std::uint64_t>(filterSteps_)) & (kRing - 1);
    sumRe_ += accRe_ - ringRe_[out];
    sumIm_ += accIm_ - ringIm_[out];
    ringRe_[in] = accRe_;
    ringIm_[in] = accIm_;
    accRe_ = accIm_ = 0;
    accCount_ = 0;
    ++steps_;
    const double scale = 1.0 / (static_cast<double>(filterSteps_) * kDecimation);
    const double i = sumRe_ * scale, q = sumIm_ * scale;
    return static_cast<float>(std::max(10 * std::log10(i * i + q * q + 1e-9), kFloor_db));
}

} // namespace telvane
