#include "core/receive/BandScanner.h"

#include "core/receive/RealTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvane {
namespace {

constexpr double kBin_hz = BandScanner::kRate_hz / BandScanner::kTransform;
constexpr double kStandsOut = 10;       // a tone's power over the mean noise near it
constexpr double kNoiseQuantile = 0.25; // of the bins of a part: below most stations' skirts
constexpr double kScoreKept = 0.93;     // of a bin's score from one row to the next
constexpr double kLasting = 3.0;        // the score of three bins that makes a lasting peak
constexpr double kHeldFall = 0.912;     // a held level falls 0.4 dB a row (8.6 dB a second)
constexpr std::size_t kSegment = 24;    // bins that give the noise of their part
constexpr double kNoiseFollow = 0.05;   // of a row's noise taken into the followed noise
// A tone over the mean noise of a bin, as a ratio over the noise in 2500 Hz:
// the window's noise bandwidth is 1.5 bins, a tone of power A²/2 has a power
// of A²N²/16 in its bin, and white noise of the samples spreads over half the
// rate. A quantile q of noise power lies -ln(1 - q) times its mean.
const double kBinTo2500_db =
    10 * std::log10(2 * 1.5 / BandScanner::kTransform * (BandScanner::kRate_hz / 2) / 2500);
const double kQuantileBelowMean_db = -10 * std::log10(-std::log(1 - kNoiseQuantile));
// The noise of the samples' own steps (a variance of 1/12 of a step squared)
// in one bin of the window (whose squares sum to 3/8 of its length): the
// lowest noise there is, so that digital silence (a muted receiver, the end of
// a stream) gives no station an endless distance over its noise.
const double kStepNoise_db = 10 * std::log10(0.375 * BandScanner::kTransform / 12.0);
// A row whose noise lies this far under the noise followed: the band fell
// quiet at once, and a tone's distance over the noise is no reading of it.
constexpr double kQuietened_db = 10;

double toDb(double power) {
    return 10 * std::log10(std::max(power, 1e-12));
}

} // namespace

BandScanner::BandScanner()
    : plan_(std::make_unique<RealTransform>(kTransform)), window_(kTransform),
      firstBin_(static_cast<std::size_t>(std::ceil(kLowest_hz / kBin_hz))),
      lastBin_(static_cast<std::size_t>(std::floor(kHighest_hz / kBin_hz))) {
    for (std::size_t i = 0; i < kTransform; ++i)
        window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(kTransform));
    reset();
}

BandScanner::~BandScanner() = default;

void BandScanner::reset() {
    history_.assign(kTransform, 0.0f);
    at_ = 0;
    sinceRow_ = 0;
    taken_ = 0;
    power_.assign(kTransform / 2 + 1, 0.0);
    held_.assign(power_.size(), 0.0);
    score_.assign(power_.size(), 0.0);
    noise_.assign(power_.size(), 0.0);
    rowNoise_.assign(power_.size(), 0.0);
    noiseKnown_ = false;
    peaks_.clear();
}

void BandScanner::take(std::span<const std::uint8_t> samples,
                       const std::function<void(std::uint64_t)>& row) {
    for (const std::uint8_t sample : samples) {
        history_[at_] = static_cast<float>(sample) - 128.0f;
        at_ = (at_ + 1) % kTransform;
        ++taken_;
        if (++sinceRow_ < kHop)
            continue;
        sinceRow_ = 0;
        transform();
        if (row)
            row(taken_);
    }
}

void BandScanner::transform() {
    for (std::size_t i = 0; i < kTransform; ++i)
        plan_->in[i] = window_[i] * history_[(at_ + i) % kTransform];
    plan_->run();
    const std::size_t from = firstBin_ - 2, to = lastBin_ + 2;
    for (std::size_t k = from; k <= to; ++k) {
        power_[k] = plan_->out[k][0] * plan_->out[k][0] + plan_->out[k][1] * plan_->out[k][1];
        held_[k] = std::max(power_[k], held_[k] * kHeldFall);
    }
    // The noise of each part of the band: the median of its bins, in dB,
    // followed slowly and drawn between the parts' middles.
    std::vector<double> middles, levels;
    for (std::size_t start = firstBin_; start <= lastBin_; start += kSegment) {
        const std::size_t end = std::min(lastBin_ + 1, start + kSegment);
        scratch_.assign(power_.begin() + static_cast<std::ptrdiff_t>(start),
                        power_.begin() + static_cast<std::ptrdiff_t>(end));
        auto quantile =
            scratch_.begin() +
            static_cast<std::ptrdiff_t>(static_cast<double>(scratch_.size()) * kNoiseQuantile);
        std::nth_element(scratch_.begin(), quantile, scratch_.end());
        middles.push_back(0.5 * static_cast<double>(start + end - 1));
        levels.push_back(toDb(*quantile) + kQuantileBelowMean_db);
    }
    for (std::size_t k = from; k <= to; ++k) {
        const double place = static_cast<double>(k);
        std::size_t part = 0;
        while (part + 1 < middles.size() && middles[part + 1] < place)
            ++part;
        double level = levels[part];
        if (part + 1 < middles.size() && place > middles[part]) {
            const double f = (place - middles[part]) / (middles[part + 1] - middles[part]);
            level = levels[part] + f * (levels[part + 1] - levels[part]);
        }
        level = std::max(level, kStepNoise_db);
        noise_[k] = noiseKnown_ ? noise_[k] + kNoiseFollow * (level - noise_[k]) : level;
        rowNoise_[k] = level;
    }
    noiseKnown_ = true;
    for (std::size_t k = firstBin_; k <= lastBin_; ++k) {
        score_[k] *= kScoreKept;
        const bool top = power_[k] >= power_[k - 1] && power_[k] > power_[k + 1] &&
                         power_[k] >= power_[k - 2] && power_[k] > power_[k + 2];
        // Over the noise followed and over this row's own: a burst of noise
        // (a crash, a receiver's AGC opening in a pause) lifts every bin.
        if (top && toDb(power_[k]) > std::max(noise_[k], rowNoise_[k]) + toDb(kStandsOut))
            score_[k] += 1;
    }
    // Lasting peaks: the highest held bin of each cluster of scored bins.
    peaks_.clear();
    for (std::size_t k = firstBin_; k <= lastBin_; ++k) {
        const double sum = score_[k - 1] + score_[k] + score_[k + 1];
        if (sum < kLasting)
            continue;
        if (held_[k] < held_[k - 1] || held_[k] < held_[k + 1] || held_[k] < held_[k - 2] ||
            held_[k] < held_[k + 2])
            continue;
        peaks_.push_back({refined(k), toDb(heldSum(k) / 1.5)});
    }
}

std::size_t BandScanner::binOf(double pitch_hz) const {
    const auto bin = static_cast<std::size_t>(std::lround(std::max(pitch_hz, 0.0) / kBin_hz));
    return std::clamp(bin, firstBin_, lastBin_);
}

double BandScanner::refined(std::size_t k) const {
    const double l = std::log(held_[k - 1] + 1e-12);
    const double c = std::log(held_[k] + 1e-12);
    const double r = std::log(held_[k + 1] + 1e-12);
    const double curve = l - 2 * c + r;
    const double offset = curve < 0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
    return (static_cast<double>(k) + offset) * kBin_hz;
}

double BandScanner::heldSum(std::size_t k) const {
    return held_[k - 1] + held_[k] + held_[k + 1];
}

double BandScanner::levelAt(double pitch_hz) const {
    std::size_t k = binOf(pitch_hz);
    if (held_[k - 1] > held_[k])
        --k;
    else if (held_[k + 1] > held_[k])
        ++k;
    return toDb(heldSum(k) / 1.5);
}

double BandScanner::noiseAt(double pitch_hz) const {
    return noise_[binOf(pitch_hz)];
}

bool BandScanner::quietened(double pitch_hz) const {
    const std::size_t k = binOf(pitch_hz);
    return rowNoise_[k] < noise_[k] - kQuietened_db;
}

double BandScanner::snrAt(double pitch_hz) const {
    return levelAt(pitch_hz) - noiseAt(pitch_hz) + kBinTo2500_db;
}

double BandScanner::amplitudeOf(double level_db) {
    return 4 * std::sqrt(std::pow(10, level_db / 10)) / static_cast<double>(kTransform);
}

double BandScanner::peakNear(double pitch_hz, double reach_hz) const {
    // The highest top within reach: the skirt of a stronger tone beside it
    // rises toward the edge, and is no tone of its own.
    const std::size_t from = binOf(pitch_hz - reach_hz), to = binOf(pitch_hz + reach_hz);
    std::size_t best = 0;
    for (std::size_t k = from; k <= to; ++k)
        if (held_[k] >= held_[k - 1] && held_[k] >= held_[k + 1] &&
            (best == 0 || held_[k] > held_[best]))
            best = k;
    if (best == 0 || toDb(held_[best]) < noise_[best] + toDb(kStandsOut))
        return 0;
    return refined(best);
}

} // namespace telvane
