#pragma once
// The spectrum of the received sound that the receive window's waterfall
// draws: one row every 50 ms (551 samples at 11025/s) over 150 to 3000 Hz,
// the power of each bin of a 2048-point transform (5.4 Hz apart) given as a
// brightness of 0 to 255 above the noise floor. The floor follows the median
// of the rows, so a weak station shows as well as a strong one.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace telvane {

class RealTransform;

class WaterfallSpectrum {
public:
    static constexpr double kRate_hz = 11025;
    static constexpr std::size_t kTransform = 2048;
    static constexpr std::size_t kHop = 551; // 20 rows a second
    static constexpr double kLowest_hz = 150;
    static constexpr double kHighest_hz = 3000;

    WaterfallSpectrum();
    ~WaterfallSpectrum();
    WaterfallSpectrum(const WaterfallSpectrum&) = delete;
    WaterfallSpectrum& operator=(const WaterfallSpectrum&) = delete;

    // Forgets the sound so far.
    void reset();
    // Takes samples (unsigned, silence 128) and calls `row` with each row that
    // they complete, brightness per bin from the lowest frequency up.
    void take(std::span<const std::uint8_t> samples,
              const std::function<void(std::span<const std::uint8_t>)>& row);

    // Bins in a row.
    std::size_t bins() const { return lastBin_ - firstBin_ + 1; }
    // The frequency at a place in a row, counted in bins from its first (a
    // fraction lies between bins), and back.
    double frequencyAt(double bin) const;
    double binOf(double frequency_hz) const;

private:
    void transform(const std::function<void(std::span<const std::uint8_t>)>& row);

    std::size_t firstBin_ = 0, lastBin_ = 0;
    std::unique_ptr<RealTransform> plan_;
    std::vector<double> window_;
    std::vector<float> history_; // the newest kTransform samples, oldest first
    std::size_t sinceRow_ = 0;
    std::vector<float> power_db_;
    std::vector<std::uint8_t> row_;
    double floor_db_ = 0;
    bool floorKnown_ = false;
};

} // namespace telvane
