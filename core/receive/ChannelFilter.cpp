#include "core/receive/ChannelFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvane {
namespace {

constexpr double kRate_hz = 11025;

} // namespace

ChannelFilter::ChannelFilter(double pitch_hz, double halfWidth_hz, double gain) : gain_(gain) {
    setPitch(pitch_hz);
    // Butterworth of the fourth order: two sections of these qualities.
    const double qualities[2] = {0.54119610, 1.30656296};
    const double w = 2 * std::numbers::pi * halfWidth_hz / kRate_hz;
    for (int i = 0; i < 2; ++i) {
        const double alpha = std::sin(w) / (2 * qualities[i]);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        Section& s = sections_[i];
        s.b0 = (1 - c) / 2 / a0;
        s.b1 = (1 - c) / a0;
        s.b2 = s.b0;
        s.a1 = -2 * c / a0;
        s.a2 = (1 - alpha) / a0;
    }
}

void ChannelFilter::setPitch(double pitch_hz) {
    pitch_hz_ = pitch_hz;
    const double angle = 2 * std::numbers::pi * pitch_hz / kRate_hz;
    rotRe_ = std::cos(angle);
    rotIm_ = std::sin(angle);
}

void ChannelFilter::run(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    out.resize(in.size());
    for (std::size_t n = 0; n < in.size(); ++n) {
        const double x = static_cast<double>(in[n]) - 128.0;
        // Down: times e^(-jwt).
        double re = x * oscRe_, im = -x * oscIm_;
        for (Section& s : sections_) {
            const double wr = re - s.a1 * s.re1 - s.a2 * s.re2;
            const double wi = im - s.a1 * s.im1 - s.a2 * s.im2;
            re = s.b0 * wr + s.b1 * s.re1 + s.b2 * s.re2;
            im = s.b0 * wi + s.b1 * s.im1 + s.b2 * s.im2;
            s.re2 = s.re1;
            s.re1 = wr;
            s.im2 = s.im1;
            s.im1 = wi;
        }
        // Up again: the real part of times e^(jwt), twice for the other half.
        const double y = 2 * (re * oscRe_ - im * oscIm_);
        const double r = oscRe_ * rotRe_ - oscIm_ * rotIm_;
        oscIm_ = oscRe_ * rotIm_ + oscIm_ * rotRe_;
        oscRe_ = r;
        if ((++steps_ & 255) == 0) {
            const double norm = 1.0 / std::sqrt(oscRe_ * oscRe_ + oscIm_ * oscIm_);
            oscRe_ *= norm;
            oscIm_ *= norm;
        }
        out[n] = static_cast<std::uint8_t>(std::clamp(std::lround(128 + gain_ * y), 0L, 255L));
    }
}

} // namespace telvane
