#include "core/receive/ToneLevels.h"

#include "core/receive/ToneMixer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace telvane {
namespace {

constexpr double kFloor_db = ToneMixer::kFloor_db;
constexpr double kPeakFall_db = 2.5;     // the tone's level follower falls this much a dot
constexpr double kFading_db = 4;         // the peaks of the latest marks lie this far apart: fading
constexpr double kAboveNoise_db = 9;     // noise power in the filter seldom reaches its mean + this
constexpr double kWithinWord_db = 5;     // the bound within a word of a tone far above the noise
constexpr double kStrongTone_db = 20;    // a tone this far above the mean noise is far above it
constexpr double kLogMeanBelow_db = 2.5; // the mean of noise power in dB lies this below its mean
constexpr double kClear_db = 15;         // a mark this far over the mean noise is no noise
constexpr double kTimed_db = 10;         // a mark this far over it teaches the speed
constexpr double kHeard_db = 9;          // a letter with no mark this far over it is not printed
constexpr double kLevel_db = 3;          // a tone's power stays within this while it is keyed down
constexpr double kNoiseAtMost_db = 6;    // over the mean in dB of the noise: counted as this
constexpr double kMedianStep_db = 0.01;  // a median follower's step: about a second to move by a dB
// The marks are the noise's own where the threshold lies within the noise
// (the gaps are cut at most this far over their median) and the gaps'
// median lies near the median of all the power (at most this far under it):
// a keyed tone puts its marks well over the gaps even when it is weak. The
// nearer the cut, the farther the median of everything may lie.
struct NoiseMarks {
    double cut_db, median_db;
};
constexpr NoiseMarks kNoiseMarks[] = {{8, 3.5}, {6, 4.5}};
// There a mark is heard only this far over the median of all the power
// (which lies about 1 dB over the noise's mean in dB).
constexpr double kNoiseMarksHeard_db = 13;

} // namespace

bool ToneLevels::setFrom(const std::vector<float>& startup, const std::vector<float>& sorted,
                         bool toneMixed, int filterSteps) {
    // The first second with a tone in it sets the levels: its loudest and its
    // quietest part.
    mark_db_ = sorted[sorted.size() * 98 / 100];
    space_db_ = sorted[sorted.size() * 20 / 100];
    if (!toneMixed || mark_db_ - space_db_ < 15)
        return false;
    const double middle = 0.5 * (mark_db_ + space_db_);
    std::size_t length = 0, longest = 0;
    for (float p : startup) {
        length = p > middle ? length + 1 : 0;
        longest = std::max(longest, length);
    }
    if (longest < 2 * static_cast<std::size_t>(filterSteps))
        return false;
    peak_db_ = mark_db_;
    noise_db_ = sorted[sorted.size() * 30 / 100];
    // A strong tone keyed down for most of its first second (long dashes at
    // a slow speed) puts that share among its marks: the noise is then read
    // from the gaps alone, the median of their power lying about 1 dB above
    // its mean in dB.
    if (noise_db_ > middle) {
        const auto gaps = std::lower_bound(sorted.begin(), sorted.end(), middle);
        noise_db_ = sorted[static_cast<std::size_t>(gaps - sorted.begin()) / 2] - 1;
    }
    // The gaps' median starts where the noise's mean puts it, cut at the middle.
    gapMedian_db_ = noise_db_ + kLogMeanBelow_db + 10 * std::log10(std::numbers::ln2);
    gapTop_db_ = middle;
    gapMedianSteps_ = 0;
    allMedian_db_ = sorted[sorted.size() / 2];
    return true;
}

void ToneLevels::learnFadingFrom(const std::vector<float>& startup, int filterSteps) {
    // The marks of the first second tell already whether the tone fades.
    const double middle = 0.5 * (mark_db_ + space_db_);
    std::size_t length = 0;
    double top = kFloor_db;
    for (float p : startup) {
        if (p > middle) {
            ++length;
            top = std::max(top, static_cast<double>(p));
            continue;
        }
        if (length >= 2 * static_cast<std::size_t>(filterSteps))
            addPeak(top);
        length = 0;
        top = kFloor_db;
    }
    if (markPeakCount_ >= 2) {
        const auto [low, high] = std::minmax_element(
            markPeaks_.begin(), markPeaks_.begin() + std::min(markPeakCount_, markPeaks_.size()));
        fading_ = *high - *low > kFading_db;
    }
}

ToneLevels::Threshold ToneLevels::threshold(double power_db, double dotSteps, bool withinWord) {
    // Half the tone's amplitude (-6 dB) keeps a mark's length through the
    // filter; in noise the midpoint between the levels decides better.
    // Without a tone well above the noise, nothing is a mark.
    const double spread = std::max(mark_db_ - space_db_, 10.0);
    const double slow = space_db_ + spread - std::min(6.0, spread / 2);
    // A fading tone: its level is also followed within an element or two
    // (fast up, down by a few dB a dot), so that fading and flutter move the
    // threshold with it; the mean noise of the gaps bounds it from below where
    // noise seldom reaches, so a deep fade gives a gap, not marks of noise. A
    // steady tone keeps the slow levels, which time its edges best.
    allMedian_db_ += power_db < allMedian_db_ ? -kMedianStep_db : kMedianStep_db;
    if (power_db > peak_db_)
        peak_db_ += std::min(1.0, 8 / dotSteps) * (power_db - peak_db_);
    else
        peak_db_ = std::max(peak_db_ - kPeakFall_db / dotSteps, noise_db_);
    double threshold = slow;
    if (fading_) {
        // Within a word (during a mark and up to a letter gap after it) of a
        // tone far above the noise, the bound lies lower: an element at the
        // bottom of a fade is still read, and noise there has only the length
        // of a letter gap to look like a mark.
        const double above = withinWord && loudestPeak() - noise_db_ > kStrongTone_db
                                 ? kWithinWord_db
                                 : kAboveNoise_db;
        threshold = std::min(slow, std::max(peak_db_ - 6, noise_db_ + kLogMeanBelow_db + above));
    }
    return {threshold, std::min(1.0, 0.1 * spread)};
}

void ToneLevels::followGap(double power_db, double dotSteps, std::int32_t gapLength,
                           int filterSteps, double top_db) {
    // A level tone far above the noise that stays under the threshold for a
    // dot, seconds after the last mark: the tone fell under the level of the
    // marks that set the threshold (the first marks came at the top of a
    // fade) and would not be read until it came back. It fades, whatever its
    // marks said so far. A short gap that a long filter fills (a change to a
    // higher speed) is no level tone.
    if (!fading_ && power_db > noise_db_ + kLogMeanBelow_db + kAboveNoise_db) {
        if (quietTone_ == 0 ||
            std::max(quietPeak_db_, power_db) - std::min(quietLow_db_, power_db) > kLevel_db) {
            quietTone_ = 0;
            quietPeak_db_ = quietLow_db_ = power_db;
        }
        quietPeak_db_ = std::max(quietPeak_db_, power_db);
        quietLow_db_ = std::min(quietLow_db_, power_db);
        if (++quietTone_ > dotSteps && gapLength > 3 * dotSteps) {
            fading_ = true;
            addPeak(quietPeak_db_);
        }
    } else {
        quietTone_ = 0;
    }
    const double rate = power_db < space_db_ ? 0.004 : 0.001;
    space_db_ += rate * (power_db - space_db_);
    // The mean noise. Power far over it is rather a tone under the threshold
    // (the bottom of a fade) than noise: counted in full it would lift the
    // bound until the tone could not pass it. Only within a second of digital
    // silence (a sound card that delivered nothing yet, a recording that
    // begins with it) it rises to the noise at once.
    sinceSilence_ = power_db <= kFloor_db + 1 ? 0 : sinceSilence_ + 1;
    const double counted =
        sinceSilence_ < kLevelSteps ? power_db : std::min(power_db, noise_db_ + kNoiseAtMost_db);
    noise_db_ += 0.002 * (counted - noise_db_);
    // The gap's own noise, past the fall of the mark before it; and the
    // median of all gaps' power, with the level they are cut at.
    if (gapLength >= filterSteps) {
        gapSum_db_ += power_db;
        ++gapCount_;
        gapMedian_db_ += power_db < gapMedian_db_ ? -kMedianStep_db : kMedianStep_db;
        ++gapMedianSteps_;
        gapTop_db_ += 0.002 * (top_db - gapTop_db_);
    }
}

void ToneLevels::filterChanged(int fromSteps, int toSteps) {
    if (fromSteps > 0)
        gapMedian_db_ += 10 * std::log10(static_cast<double>(fromSteps) / toSteps);
}

void ToneLevels::gapEnded() {
    gapNoise_db_ = gapCount_ > 0 ? gapSum_db_ / gapCount_ : kFloor_db;
    gapSteps_ = gapCount_;
    gapSum_db_ = 0;
    gapCount_ = 0;
}

ToneLevels::MarkPeak ToneLevels::judge(double peak_db, int filterSteps) const {
    MarkPeak mark;
    mark.clear = peak_db > noise_db_ + kLogMeanBelow_db + kClear_db;
    mark.timed = peak_db > noise_db_ + kLogMeanBelow_db + kTimed_db;
    // Against the noise of the gap before it as well: a receiver's AGC lifts
    // the noise of a long gap until its peaks look like marks.
    const double reception = receptionNoise_db();
    const double noise = gapSteps_ >= filterSteps ? std::max(reception, gapNoise_db_) : reception;
    mark.heard = peak_db > noise + kLogMeanBelow_db + kHeard_db;
    return mark;
}

bool ToneLevels::heard(double peak_db) const {
    const double noise = gapMedianSteps_ >= kLevelSteps
                             ? std::max({noise_db_, noiseMean_db(), noiseMarksNoise_db()})
                             : std::max(noise_db_, noiseMarksNoise_db());
    return peak_db > noise + kLogMeanBelow_db + kHeard_db;
}

double ToneLevels::noisePower_db() const {
    const double noise =
        gapMedianSteps_ >= kLevelSteps ? std::max(noise_db_, noiseMean_db()) : noise_db_;
    return noise + kLogMeanBelow_db;
}

double ToneLevels::receptionNoise_db() const {
    // Where the threshold lies far above the gaps, their mean is the noise's;
    // near them (only noise set it), the gaps are cut short. The gaps' median
    // is known only after a second of gaps: until then it lies where the
    // first second's levels put it, which a tone keyed down for much of that
    // second (another operator's first dashes) puts too high.
    constexpr double kCutShort_db = 6;
    const double noise = gapMedianSteps_ >= kLevelSteps && gapTop_db_ - gapMedian_db_ < kCutShort_db
                             ? std::max(noise_db_, noiseMean_db())
                             : noise_db_;
    return std::max(noise, noiseMarksNoise_db());
}

double ToneLevels::noiseMarksNoise_db() const {
    // Once no tone is keyed (a station stopped, or only noise ever set the
    // levels), the marks are the noise's own peaks: their peaks set the
    // tone's level and the gaps the space's, and the threshold lies within
    // the noise. The gaps are then the noise's lulls, whose power lies
    // below the noise's (correlated over the filter's length, the noise
    // stays low for a while around each lull), so every estimate from the
    // gaps is too low by some dB and the noise's own peaks pass for heard.
    // The median of all the power has no such bias; and noise through a
    // receiver's AGC, with crashes, has peaks higher than steady noise.
    // In the first second of the reception's first levels, the gaps'
    // median and cut are still those the levels were set with, which tell
    // already whether only noise set them. (For the levels of a new tone
    // after another, they would drop the new operator's first letters.)
    if (gapMedianSteps_ < kLevelSteps && !firstLevels_)
        return kFloor_db;
    const double cut = gapTop_db_ - gapMedian_db_;
    const double near = allMedian_db_ - gapMedian_db_;
    const bool noiseMarks =
        std::any_of(std::begin(kNoiseMarks), std::end(kNoiseMarks), [&](const NoiseMarks& limit) {
            return cut < limit.cut_db && near < limit.median_db;
        });
    return noiseMarks ? allMedian_db_ + kNoiseMarksHeard_db - kLogMeanBelow_db - kHeard_db
                      : kFloor_db;
}

double ToneLevels::noiseMean_db() const {
    // Noise power through the filter is exponential with mean m; the gaps
    // hold it below the top t, so their median q has F(q) = F(t) / 2 with
    // F(x) = 1 - exp(-x / m). Where a tone sets the threshold far above the
    // noise, F(t) = 1 and q = m ln 2; where only noise sets it, t lies near
    // m and the gaps' median lies well below the noise's own. Solved for
    // a = q / m by iteration, and the mean in dB lies 2.5 dB below
    // 10 log10(m). Noise alone keeps t / q near 4 dB; nearer, the gaps hold
    // something besides noise (the edge of another station), and the answer
    // would grow without bound.
    const double top = std::pow(10.0, std::max(gapTop_db_ - gapMedian_db_, 3.5) / 10);
    double a = std::numbers::ln2;
    for (int i = 0; i < 30; ++i)
        a = -std::log(1 - 0.5 * (1 - std::exp(-top * a)));
    return gapMedian_db_ - 10 * std::log10(a) - kLogMeanBelow_db;
}

void ToneLevels::markEnded(double peak_db, std::int32_t length, int filterSteps) {
    mark_db_ += (peak_db > mark_db_ ? 0.75 : 0.25) * (peak_db - mark_db_);
    // The tone fades when the peaks of its latest marks (five will do) lie
    // apart; a mark shorter than the filter has a lower peak anyway.
    if (length >= 2 * filterSteps)
        addPeak(peak_db);
    if (markPeakCount_ >= 5) {
        const auto [low, high] = std::minmax_element(
            markPeaks_.begin(), markPeaks_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                         markPeakCount_, markPeaks_.size())));
        fading_ = *high - *low > kFading_db;
    }
}

bool ToneLevels::fadingFarAboveNoise() const {
    return fading_ && loudestPeak() - noise_db_ > kStrongTone_db;
}

void ToneLevels::forgetMarks() {
    firstLevels_ = false;
    markPeakCount_ = 0;
    fading_ = false;
}

double ToneLevels::loudestPeak() const {
    const auto end = markPeaks_.begin() +
                     static_cast<std::ptrdiff_t>(std::min(markPeakCount_, markPeaks_.size()));
    return markPeakCount_ > 0 ? *std::max_element(markPeaks_.begin(), end) : kFloor_db;
}

void ToneLevels::addPeak(double peak_db) {
    markPeaks_[markPeakCount_++ % markPeaks_.size()] = peak_db;
}

} // namespace telvane
