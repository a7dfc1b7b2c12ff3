#pragma once
// The spectrum that finds the stations of the whole passband: one transform
// of 1024 points (10.8 Hz a bin, 93 ms, long enough that a dash fills it)
// every 512 samples, over 150 to 3000 Hz. A bin is a tone in a row when it is
// the highest of its neighbours and stands well above the noise near it (read
// from the lowest quarter of the bins of its part of the band, below the
// stations' skirts, so that a receiver's filter that shapes the noise does not
// hide a station at the edge); a tone that stood out in
// several rows of the last second or so is a lasting peak: a keyed station,
// or a carrier. Noise seldom stands out twice in one bin.
//
// The level of each tone is held over its gaps, so that its strength over the
// noise (in 2500 Hz, as a receiver's passband) and its amplitude can be
// asked at any time.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace telvane {

class RealTransform;

class BandScanner {
public:
    static constexpr double kRate_hz = 11025;
    static constexpr std::size_t kTransform = 1024;
    static constexpr std::size_t kHop = 512;
    static constexpr double kLowest_hz = 150;
    static constexpr double kHighest_hz = 3000;

    struct Peak {
        double pitch_hz = 0;
        double level_db = 0; // the tone's held level, dB of the transform's power
    };

    BandScanner();
    ~BandScanner();
    BandScanner(const BandScanner&) = delete;
    BandScanner& operator=(const BandScanner&) = delete;

    void reset();
    // Takes samples (unsigned, silence 128); `row` is called after each row,
    // with the number of samples taken by then.
    void take(std::span<const std::uint8_t> samples, const std::function<void(std::uint64_t)>& row);

    // The lasting peaks as of the latest row, from the lowest pitch up.
    const std::vector<Peak>& peaks() const { return peaks_; }
    // The held level of the tone nearest `pitch_hz` (within a bin), dB of the
    // transform's power.
    double levelAt(double pitch_hz) const;
    // The mean noise near a pitch, dB of the transform's power of one bin.
    double noiseAt(double pitch_hz) const;
    // The tone near a pitch over the noise around it, in 2500 Hz.
    double snrAt(double pitch_hz) const;
    // The latest row's noise near a pitch lies far under the noise followed:
    // the band fell quiet at once (digital silence, a muted receiver).
    bool quietened(double pitch_hz) const;
    // The amplitude of a tone of that held level, in steps of the samples.
    static double amplitudeOf(double level_db);
    // The pitch of the strongest bin within `reach_hz` of a pitch, between
    // its neighbours; 0 when none stands out there.
    double peakNear(double pitch_hz, double reach_hz) const;

private:
    void transform();
    std::size_t binOf(double pitch_hz) const;
    double refined(std::size_t bin) const;
    double heldSum(std::size_t bin) const; // the held power of three bins around one

    std::unique_ptr<RealTransform> plan_;
    std::vector<double> window_;
    std::vector<float> history_; // the newest kTransform samples, as a ring
    std::size_t at_ = 0;         // where the next sample goes in the ring
    std::size_t sinceRow_ = 0;
    std::uint64_t taken_ = 0;
    std::size_t firstBin_ = 0, lastBin_ = 0;
    std::vector<double> power_;    // of the latest row
    std::vector<double> held_;     // each bin's power, held over gaps
    std::vector<double> score_;    // how often each bin stood out lately
    std::vector<double> noise_;    // each bin's noise (the median near it), followed slowly
    std::vector<double> rowNoise_; // of the latest row alone
    bool noiseKnown_ = false;
    std::vector<Peak> peaks_;
    std::vector<double> scratch_;
};

} // namespace telvane
