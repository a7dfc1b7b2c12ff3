/*
 * Turns a stream of 8-bit samples into rows of brightness. take() slides them into a history of
 * one transform's length and, at each full hop, transform() windows it, measures the power per
 * bin, moves the running floor and hands the row out. The history starts as zeros, so the first
 * rows after reset() are partly silence.
 */
#include "core/receive/WaterfallSpectrum.h"

#include "core/receive/RealTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvane {
namespace {

constexpr double kBin_hz = WaterfallSpectrum::kRate_hz / WaterfallSpectrum::kTransform;
constexpr double kShownRange_db = 40; // from the floor to full brightness
constexpr double kBelowFloor_db = 3;  // the floor itself is not quite black
// The noise of 8-bit samples through the window, the lowest floor there is:
// digital silence stays dark instead of showing the leakage of every tone.
const double kQuantisation_db = 10 * std::log10(WaterfallSpectrum::kTransform * 0.375 / 12);

} // namespace

// Bins lie 11025 / 2048 = 5.38 Hz apart: 150 Hz rounds up to bin 28 and 3000 Hz down to bin 557,
// giving 530 bins.
WaterfallSpectrum::WaterfallSpectrum()
    : firstBin_(static_cast<std::size_t>(std::ceil(kLowest_hz / kBin_hz))),
      lastBin_(static_cast<std::size_t>(std::floor(kHighest_hz / kBin_hz))),
      plan_(std::make_unique<RealTransform>(kTransform)), window_(kTransform) {
    for (std::size_t i = 0; i < kTransform; ++i)
        window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(kTransform));
    power_db_.resize(bins());
    row_.resize(bins());
    reset();
}

// Defined here because the unique_ptr needs RealTransform complete to delete it.
WaterfallSpectrum::~WaterfallSpectrum() = default;

void WaterfallSpectrum::reset() {
    history_.assign(kTransform, 0.0f);
    sinceRow_ = 0;
    floorKnown_ = false;
    floor_db_ = 0;
}

double WaterfallSpectrum::frequencyAt(double bin) const {
    return (static_cast<double>(firstBin_) + bin) * kBin_hz;
}

double WaterfallSpectrum::binOf(double frequency_hz) const {
    return frequency_hz / kBin_hz - static_cast<double>(firstBin_);
}

void WaterfallSpectrum::take(std::span<const std::uint8_t> samples,
                             const std::function<void(std::span<const std::uint8_t>)>& row) {
    while (!samples.empty()) {
        // The history slides by whole hops: move what stays, append the new.
        const std::size_t n = std::min(samples.size(), kHop - sinceRow_);
        std::move(history_.begin() + static_cast<std::ptrdiff_t>(n), history_.end(),
                  history_.begin());
        const auto tail = history_.end() - static_cast<std::ptrdiff_t>(n);
        std::transform(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n), tail,
                       [](std::uint8_t s) { return static_cast<float>(s) - 128.0f; });
        samples = samples.subspan(n);
        sinceRow_ += n;
        // A partial hop carries over: 1000 samples after a reset give one row and leave 449, so
        // 102 more complete the next.
        if (sinceRow_ == kHop) {
            sinceRow_ = 0;
            transform(row);
        }
    }
}

void WaterfallSpectrum::transform(const std::function<void(std::span<const std::uint8_t>)>& row) {
    for (std::size_t i = 0; i < kTransform; ++i)
        plan_->in[i] = history_[i] * window_[i];
    plan_->run();
    for (std::size_t k = firstBin_; k <= lastBin_; ++k) {
        const double re = plan_->out[k][0], im = plan_->out[k][1];
        // The small addend keeps the logarithm finite for an empty bin.
        power_db_[k - firstBin_] = static_cast<float>(10 * std::log10(re * re + im * im + 1e-3));
    }
    // The floor: the median bin, smoothed over half a second.
    std::vector<float> sorted = power_db_;
    auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    // This reorders its input, hence the copy: power_db_ must stay in bin order.
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median_db = std::max<double>(*middle, kQuantisation_db);
    if (!floorKnown_) {
        floor_db_ = median_db;
        floorKnown_ = true;
    } else {
        // A tenth of the way per row: from 20 dB, a median of 30 moves the floor to 21.
        floor_db_ += 0.1 * (median_db - floor_db_);
    }
    for (std::size_t b = 0; b < power_db_.size(); ++b) {
        // A bin at the floor gives 3 / 40, brightness 19; full brightness comes 37 dB above it.
        const double level = (power_db_[b] - floor_db_ + kBelowFloor_db) / kShownRange_db;
        row_[b] = static_cast<std::uint8_t>(std::lround(255 * std::clamp(level, 0.0, 1.0)));
    }
    // The next row overwrites this buffer, so a receiver that keeps the row must copy it.
    row(row_);
}

} // namespace telvane
