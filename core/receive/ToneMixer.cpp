/*
 * Sets the oscillator's turn per sample and the averaging length for mix(), which divides by that
 * length, so setFilterLength() comes first.
 */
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
        // Before enough steps exist, the unsigned wrap and mask reach slots still zero.
        const std::size_t at = (steps_ - static_cast<std::uint64_t>(i)) & (kRing - 1);
        sumRe_ += ringRe_[at];
        sumIm_ += ringIm_[at];
    }
}

} // namespace telvane
