#include "core/receive/ToneMixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvane {

ToneMixer::ToneMixer() : ringRe_(kRing, 0.0), ringIm_(kRing, 0.0) {}

void ToneMixer::tune(double pitch_hz) {
    const double angle = -2 * std::numbers::pi * pitch_hz / kRate_hz;
    rotRe_ = std::cos(angle);
    rotIm_ = std::sin(angle);
}

void ToneMixer::setFilterLength(int steps) {
    steps = std::clamp(steps, 3, static_cast<int>(kRing / 2));
    if (steps == filterSteps_)
        return;
    filterSteps_ = steps;
    sumRe_ = sumIm_ = 0;
    for (int i = 1; i <= steps; ++i) {
        const std::size_t at = (steps_ - static_cast<std::uint64_t>(i)) & (kRing - 1);
        sumRe_ += ringRe_[at];
        sumIm_ += ringIm_[at];
    }
}

std::optional<float> ToneMixer::mix(std::uint8_t sample) {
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
