#pragma once
// One station's channel out of the passband: the sound is mixed down by the
// station's pitch, low-passed (a fourth-order Butterworth on both rails) and
// mixed back up, so that the detector reading it hears the station and little
// of its neighbours: at 25 Hz each side (a fourth-order Butterworth), a
// station 40 Hz away is 16 dB down, one 60 Hz away 30 dB. A gain keeps a weak station's channel
// clear of the steps of 8-bit samples.

#include <cstdint>
#include <span>
#include <vector>

namespace telvane {

class ChannelFilter {
public:
    ChannelFilter(double pitch_hz, double halfWidth_hz, double gain);

    // Moves the channel; the mixer keeps its phase.
    void setPitch(double pitch_hz);
    double pitch_hz() const { return pitch_hz_; }
    // The channel of `in` (unsigned, silence 128), into `out`.
    void run(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

private:
    struct Section {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double re1 = 0, re2 = 0, im1 = 0, im2 = 0; // the state of each rail (direct form II)
    };
    double pitch_hz_ = 0;
    double gain_ = 1;
    double oscRe_ = 1, oscIm_ = 0, rotRe_ = 1, rotIm_ = 0;
    std::uint32_t steps_ = 0;
    Section sections_[2];
};

} // namespace telvane
