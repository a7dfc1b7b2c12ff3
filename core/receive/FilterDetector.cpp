#include "core/receive/FilterDetector.h"

#include "core/codetable/CodeRecord.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>

namespace telvane {
namespace {

constexpr double kRate_hz = 11025;
constexpr int kDecimation = 8;
constexpr double kStepRate_hz = kRate_hz / kDecimation;
constexpr std::size_t kFft = 2048;
constexpr double kBin_hz = kRate_hz / kFft;
constexpr std::size_t kDelay = 6 * kFft;
constexpr int kChoosing = 5; // frames after the first tone in which the strongest is taken
constexpr double kLowestPitch_hz = 150;
constexpr double kHighestPitch_hz = 3000;
constexpr double kLockReach_hz = 25;         // a locked pitch reads the station this near it
constexpr std::size_t kRing = 1024;          // steps of the filter's memory, a power of two
constexpr double kFinalAfter_s = 3.0;        // a run this old is classified for good
constexpr std::size_t kContextRuns = 48;     // final runs kept to judge the next ones
constexpr std::ptrdiff_t kClusterReach = 48; // runs each side that form the clusters
// A mark this many dots long is no element (a dash is three): a carrier.
constexpr double kCarrierDots = 9;
// Elements in a row before the speed they give is shown.
constexpr int kMarksForASpeed = 2;
constexpr double kStartDot_ms = 35; // short enough not to merge 50 WPM dots
constexpr double kFloor_db = -60;
constexpr double kPeakFall_db = 2.5;     // the tone's level follower falls this much a dot
constexpr double kFading_db = 4;         // the peaks of the latest marks lie this far apart: fading
constexpr double kAboveNoise_db = 9;     // noise power in the filter seldom reaches its mean + this
constexpr double kWithinWord_db = 5;     // the bound within a word of a tone far above the noise
constexpr double kStrongTone_db = 20;    // a tone this far above the mean noise is far above it
constexpr double kLogMeanBelow_db = 2.5; // the mean of noise power in dB lies this below its mean
constexpr std::size_t kLevelSteps = 1378; // one second sets the first levels
constexpr std::size_t kRecentRuns = 16;   // runs of the latest letters: a new speed
constexpr double kNewSpeed = 1.6;         // when their dot differs by this factor
constexpr std::size_t kMostElements = 6;  // in a letter of any table (Latin, Wabun)
constexpr double kSplitGapFactor = 1.3;   // a gap that long beside the others can part letters
constexpr double kClear_db = 15; // a mark this far over the mean noise is no noise
constexpr double kTimed_db = 10; // a mark this far over it teaches the speed
constexpr double kHeard_db = 9;  // a letter with no mark this far over it is not printed
constexpr double kLevel_db = 3;  // a tone's power stays within this while it is keyed down
constexpr double kNoiseAtMost_db = 6; // over the mean in dB of the noise: counted as this
constexpr double kLetterPast = 1.12; // the limit of letter gaps past the equal deviations
constexpr double kWordPast = 1.15;   // and of word gaps
constexpr double kMendWithin = 0.5;  // a call nearer its limit (log of the ratio) may be taken back

double steps(double ms) {
    return ms * kStepRate_hz / 1000;
}

// The spectrum of one frame: Hann window, then FFTW. The plan is made once;
// every detector runs it on its own arrays, as FFTW allows from any thread.
class Spectrum {
public:
    Spectrum() {
        const std::lock_guard lock(planning());
        in_ = fftw_alloc_real(kFft);
        out_ = fftw_alloc_complex(kFft / 2 + 1);
        static const fftw_plan plan = [this] {
            return fftw_plan_dft_r2c_1d(static_cast<int>(kFft), in_, out_, FFTW_ESTIMATE);
        }();
        plan_ = plan;
        window_.resize(kFft);
        for (std::size_t i = 0; i < kFft; ++i)
            window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(kFft));
    }
    ~Spectrum() {
        fftw_free(in_);
        fftw_free(out_);
    }
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // The power of bins 0 .. kFft/2 - 1 of the frame.
    void power(const std::vector<float>& frame, std::vector<double>& power) {
        for (std::size_t i = 0; i < kFft; ++i)
            in_[i] = frame[i] * window_[i];
        fftw_execute_dft_r2c(plan_, in_, out_);
        power.resize(kFft / 2);
        for (std::size_t k = 0; k < kFft / 2; ++k)
            power[k] = out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1];
    }

private:
    static std::mutex& planning() {
        static std::mutex mutex;
        return mutex;
    }
    double* in_ = nullptr;
    fftw_complex* out_ = nullptr;
    fftw_plan plan_ = nullptr;
    std::vector<double> window_;
};

// Two clusters of durations, split where the classes differ most in the log
// (Otsu). Gives the geometric centres and whether they are apart by `ratio`.
struct Clusters {
    double low = 0, high = 0;
    std::size_t lowCount = 0;
    bool apart = false;
};

// The limit between two clusters of durations: timing errors grow with the
// length, so the limit lies as many deviations from either centre.
double between(double low, double high) {
    return 2 * low * high / (low + high);
}

// Two clusters of durations: first split where the classes differ most in the
// log (Otsu), then the split is moved to the limit between the clusters' means
// until it stays. Gives whether the centres are apart by `ratio`.
Clusters splitInTwo(std::vector<double>& values, double ratio) {
    Clusters c;
    if (values.empty())
        return c;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    std::vector<double> logs(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += logs[i] = std::log(std::max(values[i], 1e-3));
    c.lowCount = n;
    double best = -1, below = 0;
    for (std::size_t i = 1; i < n; ++i) {
        below += logs[i - 1];
        const double w1 = static_cast<double>(i), w2 = static_cast<double>(n - i);
        const double m1 = below / w1, m2 = (total - below) / w2;
        const double between = w1 * w2 * (m2 - m1) * (m2 - m1);
        if (between > best) {
            best = between;
            c.lowCount = i;
        }
    }
    std::vector<double> sums(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + values[i];
    auto centres = [&] {
        c.low = sums[c.lowCount] / static_cast<double>(c.lowCount);
        c.high = c.lowCount < n ? (sums[n] - sums[c.lowCount]) / static_cast<double>(n - c.lowCount)
                                : c.low;
    };
    centres();
    for (int round = 0; round < 4 && c.lowCount < n; ++round) {
        const double limit = between(c.low, c.high);
        const auto split = static_cast<std::size_t>(
            std::upper_bound(values.begin(), values.end(), limit) - values.begin());
        if (split == c.lowCount || split == 0 || split == n)
            break;
        c.lowCount = split;
        centres();
    }
    c.apart = n >= 2 && c.lowCount < n && c.high >= ratio * c.low;
    return c;
}

double medianOf(std::vector<double>& values) {
    if (values.empty())
        return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

FilterDetector::Chain::Chain()
    : spectrum_(kFft / 2, 0.0), delay_(kDelay, 128), ringRe_(kRing, 0.0), ringIm_(kRing, 0.0) {
    frame_.reserve(kFft);
    dotSteps = steps(kStartDot_ms);
    setFilterLength(static_cast<int>(std::lround(0.8 * dotSteps)));
}

void FilterDetector::reset() {
    const std::optional<double> locked = lockedPitch_;
    auto known = chain_.knownSigns;
    *this = FilterDetector();
    setLockedPitch(locked);
    chain_.knownSigns = std::move(known);
}

std::vector<std::string> FilterDetector::signSet(std::vector<std::string> signs) {
    std::sort(signs.begin(), signs.end());
    signs.erase(std::unique(signs.begin(), signs.end()), signs.end());
    std::erase(signs, std::string());
    return signs;
}

void FilterDetector::setKnownSigns(std::vector<std::string> signs) {
    signs = signSet(std::move(signs));
    chain_.knownSigns = signs.empty()
                            ? nullptr
                            : std::make_shared<const std::vector<std::string>>(std::move(signs));
}

const std::vector<std::string>& FilterDetector::knownSigns() const {
    static const std::vector<std::string> none;
    return chain_.knownSigns ? *chain_.knownSigns : none;
}

void FilterDetector::setLockedPitch(std::optional<double> pitch_hz) {
    if (pitch_hz && !(*pitch_hz > 0))
        pitch_hz.reset();
    lockedPitch_ = pitch_hz;
    chain_.lockPitch(pitch_hz);
}

double FilterDetector::wpm() const {
    return chain_.reading() ? 1200.0 / dot_ms() : 0.0;
}

bool FilterDetector::readingSignal() const {
    return chain_.reading();
}

void FilterDetector::Chain::lockPitch(std::optional<double> pitch) {
    locked_ = pitch.has_value();
    if (!locked_)
        return; // the search goes on from the pitch held now
    if (pitch_hz == 0)
        toneFrom_ = samplesIn_;
    lockedAt_hz_ = std::clamp(*pitch, kLowestPitch_hz, kHighestPitch_hz);
    lockSeen_ = 0;
    setPitch(lockedAt_hz_);
}

bool FilterDetector::Chain::reading() const {
    // A speed is read from elements: a steady carrier, however strong, keys nothing.
    if (!levelsKnown_ || !anyRun_ || keyedMarks_ < kMarksForASpeed)
        return false;
    if (current_.mark)
        return static_cast<double>(current_.length) < kCarrierDots * dotSteps;
    // Keying went on within the last few word gaps.
    return static_cast<double>(current_.length) < std::max(steps(2000), 20 * dotSteps);
}

double FilterDetector::dot_ms() const {
    return chain_.dotSteps * 1000 / kStepRate_hz;
}

void FilterDetector::processBuffer(std::span<const std::uint8_t> samples, std::int32_t) {
    unchangedPrefix_ = finalLength_;
    chain_.take(samples);
    text_.resize(finalLength_);
    text_ += chain_.finished;
    finalLength_ = text_.size();
    chain_.finished.clear();
    finalSpans_.insert(finalSpans_.end(), chain_.finishedSpans.begin(), chain_.finishedSpans.end());
    chain_.finishedSpans.clear();
    // The newest part, as far as the input reaches.
    Chain newest = chain_;
    newest.drain();
    text_ += newest.finished;
    text_ += newest.provisional();
}

std::vector<MarkSpan> FilterDetector::markSpans() const {
    std::vector<MarkSpan> spans = finalSpans_;
    Chain newest = chain_;
    newest.drain();
    spans.insert(spans.end(), newest.finishedSpans.begin(), newest.finishedSpans.end());
    const std::vector<MarkSpan> pending = newest.pendingSpans();
    spans.insert(spans.end(), pending.begin(), pending.end());
    return spans;
}

void FilterDetector::Chain::take(std::span<const std::uint8_t> samples) {
    for (std::uint8_t s : samples) {
        // The mixer works six spectrum frames behind the input, so that the
        // frames holding a sample have set the pitch before it is mixed, and
        // the strongest of several tones is chosen before the first is mixed.
        const std::size_t slot = samplesIn_ % kDelay;
        if (samplesIn_ >= kDelay)
            mix(delay_[slot]);
        delay_[slot] = s;
        ++samplesIn_;
        frame(s);
    }
}

void FilterDetector::Chain::drain() {
    for (std::uint64_t i = samplesIn_ > kDelay ? samplesIn_ - kDelay : 0; i < samplesIn_; ++i)
        mix(delay_[i % kDelay]);
    if (!levelsKnown_)
        settleLevels(true);
}

void FilterDetector::Chain::frame(std::uint8_t sample) {
    frame_.push_back(static_cast<float>(sample) - 128.0f);
    if (frame_.size() < kFft)
        return;
    thread_local Spectrum spectrum;
    thread_local std::vector<double> power;
    spectrum.power(frame_, power);
    frame_.clear();
    for (std::size_t k = 0; k < kFft / 2; ++k)
        spectrum_[k] = 0.7 * spectrum_[k] + 0.3 * power[k];
    const auto first = static_cast<std::size_t>(std::ceil(kLowestPitch_hz / kBin_hz));
    const auto last = static_cast<std::size_t>(kHighestPitch_hz / kBin_hz);
    std::size_t peak = first;
    for (std::size_t k = first; k <= last; ++k)
        if (spectrum_[k] > spectrum_[peak])
            peak = k;
    // A tone stands out of the noise around it: the band of a receiver's
    // filter may be narrower than the search.
    auto around = [&](const std::vector<double>& bins, std::size_t k) {
        thread_local std::vector<double> near;
        near.clear();
        for (std::size_t i = k > first + 40 ? k - 40 : first; i <= std::min(last, k + 40); ++i)
            if (i + 3 < k || i > k + 3)
                near.push_back(bins[i]);
        return medianOf(near);
    };
    // The peak between its neighbours, on a log scale.
    auto refined = [&](std::size_t k) {
        const double l = std::log(spectrum_[k - 1] + 1e-12);
        const double c = std::log(spectrum_[k] + 1e-12);
        const double r = std::log(spectrum_[k + 1] + 1e-12);
        const double curve = l - 2 * c + r;
        const double offset = curve < 0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
        return (static_cast<double>(k) + offset) * kBin_hz;
    };
    if (locked_) {
        // The user's pitch names the station near it: a click or a setting is
        // seldom on the tone, and a mixer 20 Hz off reads a narrow filter's
        // output as noise. The tone found within reach of the lock is taken
        // and followed there; a station outside it, however strong, is not.
        const double low = std::max(kLowestPitch_hz, lockedAt_hz_ - kLockReach_hz);
        const double high = std::min(kHighestPitch_hz, lockedAt_hz_ + kLockReach_hz);
        // A bin more each side, so that a tone at the edge of the reach is a
        // peak between its neighbours.
        const auto from = static_cast<std::size_t>(std::floor(low / kBin_hz)) - 1;
        const auto to = static_cast<std::size_t>(std::ceil(high / kBin_hz)) + 1;
        std::size_t local = from;
        for (std::size_t k = from; k <= to; ++k)
            if (spectrum_[k] > spectrum_[local])
                local = k;
        if (local == from || local == to || !(spectrum_[local] > 15 * around(spectrum_, local)))
            return; // no tone near the lock in this frame
        const double found = std::clamp(refined(local), low, high);
        // The first frames of the tone place the mixer before it reaches the
        // tone; later ones follow a drift.
        setPitch(lockSeen_ < kChoosing ? found : pitch_hz + 0.2 * (found - pitch_hz));
        ++lockSeen_;
        return;
    }
    const bool standsOut = spectrum_[peak] > 15 * around(spectrum_, peak) && spectrum_[peak] > 0;
    if (pitch_hz == 0) {
        if (!standsOut)
            return;                    // no tone yet
        toneFrom_ = samplesIn_ - kFft; // the frame that holds the first tone
        setPitch(refined(peak));
        sinceFound_ = 0;
        heldSeen_ = 0;
        return;
    }
    if (sinceFound_ < kChoosing) {
        // Until the mixer reaches the first tone, the strongest is taken.
        ++sinceFound_;
        if (standsOut)
            setPitch(refined(peak));
        return;
    }
    // The tone held: is it in this frame, and where exactly.
    const auto held = static_cast<std::size_t>(std::lround(pitch_hz / kBin_hz));
    const std::size_t from = std::max(first, held > 4 ? held - 4 : 0);
    const std::size_t to = std::min(last, held + 4);
    std::size_t local = from;
    double rawPeak = 0;
    for (std::size_t k = from; k <= to; ++k) {
        if (spectrum_[k] > spectrum_[local])
            local = k;
        if (k + 2 >= held && k <= held + 2)
            rawPeak = std::max(rawPeak, power[k]);
    }
    // A sideband of a strong tone close by is no tone held.
    double nearby = 0;
    for (std::size_t k = std::max(first, held > 8 ? held - 8 : 0); k <= std::min(last, held + 8);
         ++k)
        nearby = std::max(nearby, power[k]);
    if (rawPeak > 8 * around(power, held) && 4 * rawPeak > nearby) {
        heldAbsent_ = 0;
        ++heldSeen_;
    } else {
        ++heldAbsent_;
    }
    // Another station is the strongest between two elements of the one held:
    // the pitch moves only when the held tone has gone for over a second, or
    // the other one has been the strongest for seconds. A peak of noise taken
    // for a tone is seldom there again: a tone that stands out twice while
    // it stays away is taken at once, before the mixer reaches its start.
    const bool far = standsOut && (peak + 4 < held || peak > held + 4);
    farFrames_ = far ? farFrames_ + 1 : 0;
    const bool heldWasNoise = heldSeen_ <= 1 && heldAbsent_ >= 2 && farFrames_ >= 2;
    if (far && (heldAbsent_ >= 7 || farFrames_ >= 16 || heldWasNoise)) {
        setPitch(refined(peak)); // a new tone: another transmission
        const int farFrames = farFrames_;
        newTransmission();
        // Its levels are read from the first frame it stood out in.
        toneFrom_ = samplesIn_ - std::min<std::uint64_t>(
                                     samplesIn_, static_cast<std::uint64_t>(farFrames) * kFft);
        heldAbsent_ = 0;
        farFrames_ = 0;
        heldSeen_ = 0;
        return;
    }
    if (local > from && local < to && spectrum_[local] > 15 * around(spectrum_, local))
        setPitch(pitch_hz + 0.2 * (refined(local) - pitch_hz)); // a drift
}

void FilterDetector::Chain::setPitch(double hz) {
    pitch_hz = hz;
    const double angle = -2 * std::numbers::pi * pitch_hz / kRate_hz;
    rotRe_ = std::cos(angle);
    rotIm_ = std::sin(angle);
}

void FilterDetector::Chain::setFilterLength(int steps) {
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

void FilterDetector::Chain::mix(std::uint8_t sample) {
    const double v = static_cast<double>(sample) - 128.0;
    accRe_ += v * oscRe_;
    accIm_ += v * oscIm_;
    const double re = oscRe_ * rotRe_ - oscIm_ * rotIm_;
    oscIm_ = oscRe_ * rotIm_ + oscIm_ * rotRe_;
    oscRe_ = re;
    if (++accCount_ < kDecimation)
        return;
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
    const auto power_db =
        static_cast<float>(std::max(10 * std::log10(i * i + q * q + 1e-9), kFloor_db));
    if (levelsKnown_) {
        decide(power_db);
        return;
    }
    startup_.push_back(power_db);
    if (startup_.size() >= kLevelSteps)
        settleLevels(false);
}

void FilterDetector::Chain::settleLevels(bool atEnd) {
    // The first second with a tone in it sets the levels: its loudest and its
    // quietest part. Until then all is silence before the first mark; noise
    // that starts after silence is no tone, so the levels wait until the frame
    // in which the tone was found has been mixed.
    if (startup_.empty())
        return;
    std::vector<float> sorted = startup_;
    std::sort(sorted.begin(), sorted.end());
    mark_db_ = sorted[sorted.size() * 98 / 100];
    space_db_ = sorted[sorted.size() * 20 / 100];
    const bool toneMixed = pitch_hz > 0 && steps_ * kDecimation >= toneFrom_ + kFft;
    if (!toneMixed || mark_db_ - space_db_ < 15) {
        const std::size_t quiet = atEnd ? startup_.size() : startup_.size() / 2;
        current_.length += static_cast<std::int32_t>(quiet);
        decided_ += quiet;
        startup_.erase(startup_.begin(), startup_.begin() + static_cast<std::ptrdiff_t>(quiet));
        return;
    }
    peak_db_ = mark_db_;
    noise_db_ = sorted[sorted.size() * 30 / 100];
    // A strong tone keyed down for most of its first second (long dashes at
    // a slow speed) puts that share among its marks: the noise is then read
    // from the gaps alone, the median of their power lying about 1 dB above
    // its mean in dB.
    const double middle = 0.5 * (mark_db_ + space_db_);
    if (noise_db_ > middle) {
        const auto gaps = std::lower_bound(sorted.begin(), sorted.end(), middle);
        noise_db_ = sorted[static_cast<std::size_t>(gaps - sorted.begin()) / 2] - 1;
    }
    startDeciding();
}

void FilterDetector::Chain::startDeciding() {
    levelsKnown_ = true;
    // The marks of the first second tell already whether the tone fades.
    const double middle = 0.5 * (mark_db_ + space_db_);
    std::size_t length = 0;
    double top = kFloor_db;
    for (float p : startup_) {
        if (p > middle) {
            ++length;
            top = std::max(top, static_cast<double>(p));
            continue;
        }
        if (length >= 2 * static_cast<std::size_t>(filterSteps_))
            markPeaks_[markPeakCount_++ % markPeaks_.size()] = top;
        length = 0;
        top = kFloor_db;
    }
    if (markPeakCount_ >= 2) {
        const auto [low, high] = std::minmax_element(
            markPeaks_.begin(), markPeaks_.begin() + std::min(markPeakCount_, markPeaks_.size()));
        fading_ = *high - *low > kFading_db;
    }
    for (float p : startup_)
        decide(p);
    startup_ = {};
}

double FilterDetector::Chain::loudestPeak() const {
    const auto end = markPeaks_.begin() +
                     static_cast<std::ptrdiff_t>(std::min(markPeakCount_, markPeaks_.size()));
    return markPeakCount_ > 0 ? *std::max_element(markPeaks_.begin(), end) : kFloor_db;
}

void FilterDetector::Chain::decide(double power_db) {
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
        const bool withinWord = current_.mark || current_.length < 3.5 * dotSteps;
        const double above = withinWord && loudestPeak() - noise_db_ > kStrongTone_db
                                 ? kWithinWord_db
                                 : kAboveNoise_db;
        threshold = std::min(slow, std::max(peak_db_ - 6, noise_db_ + kLogMeanBelow_db + above));
    }
    const double hysteresis = std::min(1.0, 0.1 * spread);
    if (current_.mark) {
        runPeak_db_ = std::max(runPeak_db_, power_db);
        if (power_db < threshold - hysteresis)
            endRun(false, threshold);
    } else {
        // A level tone far above the noise that stays under the threshold
        // for a dot, seconds after the last mark: the tone fell under the
        // level of the marks that set the threshold (the first marks came at
        // the top of a fade) and would not be read until it came back. It
        // fades, whatever its marks said so far. A short gap that a long
        // filter fills (a change to a higher speed) is no level tone.
        if (!fading_ && power_db > noise_db_ + kLogMeanBelow_db + kAboveNoise_db) {
            if (quietTone_ == 0 ||
                std::max(quietPeak_db_, power_db) - std::min(quietLow_db_, power_db) > kLevel_db) {
                quietTone_ = 0;
                quietPeak_db_ = quietLow_db_ = power_db;
            }
            quietPeak_db_ = std::max(quietPeak_db_, power_db);
            quietLow_db_ = std::min(quietLow_db_, power_db);
            if (++quietTone_ > dotSteps && current_.length > 3 * dotSteps) {
                fading_ = true;
                markPeaks_[markPeakCount_++ % markPeaks_.size()] = quietPeak_db_;
            }
        } else {
            quietTone_ = 0;
        }
        const double rate = power_db < space_db_ ? 0.004 : 0.001;
        space_db_ += rate * (power_db - space_db_);
        // The mean noise. Power far over it is rather a tone under the
        // threshold (the bottom of a fade) than noise: counted in full it
        // would lift the bound until the tone could not pass it. Only within
        // a second of digital silence (a sound card that delivered nothing
        // yet, a recording that begins with it) it rises to the noise at once.
        sinceSilence_ = power_db <= kFloor_db + 1 ? 0 : sinceSilence_ + 1;
        const double counted = sinceSilence_ < kLevelSteps
                                   ? power_db
                                   : std::min(power_db, noise_db_ + kNoiseAtMost_db);
        noise_db_ += 0.002 * (counted - noise_db_);
        // The gap's own noise, past the fall of the mark before it.
        if (current_.length >= filterSteps_) {
            gapSum_db_ += power_db;
            ++gapCount_;
        }
        if (power_db > threshold + hysteresis) {
            gapNoise_db_ = gapCount_ > 0 ? gapSum_db_ / gapCount_ : kFloor_db;
            gapSteps_ = gapCount_;
            gapSum_db_ = 0;
            gapCount_ = 0;
            endRun(true, threshold);
            if (current_.length == 0)
                current_.rise_db = threshold;
            runPeak_db_ = power_db;
        }
    }
    ++current_.length;
    ++decided_;
}

void FilterDetector::Chain::endRun(bool nowMark, double threshold) {
    const double shortest = std::max(2.0, 0.3 * dotSteps);
    std::int32_t fallLater = 0;
    if (current_.mark && current_.length >= shortest && fading_ &&
        loudestPeak() - noise_db_ > kStrongTone_db) {
        // The filter spreads each edge over its length: a threshold at a
        // share of the mark's amplitude other than half (the bottom of a fade
        // or the top of a swell of a fading tone) shortens or lengthens the
        // mark at both ends, and the gaps beside it by as much.
        auto later = [&](double at_db) {
            const double share = std::clamp(std::pow(10.0, (at_db - runPeak_db_) / 20), 0.3, 0.95);
            return static_cast<std::int32_t>(std::lround(filterSteps_ * (share - 0.5)));
        };
        const std::int32_t riseEarlier = later(current_.rise_db);
        fallLater = later(threshold);
        current_.length += riseEarlier + fallLater;
        if (runs_.size() > finalRuns_ && !runs_.back().mark)
            runs_.back().length = std::max(1, runs_.back().length - riseEarlier);
    }
    if (current_.mark) {
        current_.clear = runPeak_db_ > noise_db_ + kLogMeanBelow_db + kClear_db;
        current_.timed = runPeak_db_ > noise_db_ + kLogMeanBelow_db + kTimed_db;
        // Against the noise of the gap before it as well: a receiver's AGC
        // lifts the noise of a long gap until its peaks look like marks.
        const double noise =
            gapSteps_ >= filterSteps_ ? std::max(noise_db_, gapNoise_db_) : noise_db_;
        current_.heard = runPeak_db_ > noise + kLogMeanBelow_db + kHeard_db;
    }
    if (current_.mark && current_.length >= shortest) {
        mark_db_ += (runPeak_db_ > mark_db_ ? 0.75 : 0.25) * (runPeak_db_ - mark_db_);
        // The tone fades when the peaks of its latest marks (five will do)
        // lie apart; a mark shorter than the filter has a lower peak anyway.
        if (current_.length >= 2 * filterSteps_)
            markPeaks_[markPeakCount_++ % markPeaks_.size()] = runPeak_db_;
        if (markPeakCount_ >= 5) {
            const auto [low, high] = std::minmax_element(
                markPeaks_.begin(), markPeaks_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             markPeakCount_, markPeaks_.size())));
            fading_ = *high - *low > kFading_db;
        }
    }
    const std::uint64_t delay =
        static_cast<std::uint64_t>(filterSteps_) * kDecimation / 2 + kDecimation / 2;
    const std::uint64_t at = decided_ * kDecimation;
    current_.endSample = at > delay ? at - delay : 0;
    if (current_.length < shortest && runs_.size() > finalRuns_) {
        // Too short for an element: the run before goes on through it.
        Run before = runs_.back();
        runs_.pop_back();
        before.length += current_.length;
        current_ = before;
        current_.mark = nowMark;
        return;
    }
    current_.leading = !anyRun_ && !current_.mark;
    anyRun_ = true;
    const bool markEnded = current_.mark;
    runs_.push_back(current_);
    current_ = Run{nowMark, -fallLater, 0, false};
    if (markEnded) {
        // The speed of the latest runs sets the filter and the shortest run.
        const std::size_t reach = 2 * kClusterReach;
        std::size_t from = runs_.size() > reach ? runs_.size() - reach : 0, to = runs_.size();
        withinTransmission(runs_.size() - 1, from, to);
        // An element by the speed read so far, and no longer than a dash of
        // the slowest speed followed: a carrier does not teach its own length
        // as the speed.
        const double ended = static_cast<double>(runs_.back().length);
        const bool element = ended < kCarrierDots * dotSteps && ended < 3 * steps(400);
        keyedMarks_ = element ? keyedMarks_ + 1 : 0;
        double dot = timingOver(from, to).dot;
        // A change of speed: the latest few letters alone set the filter, or
        // a filter of the old speed would smear the new one's elements until
        // the old runs have left the clusters. Only marks far above the noise
        // tell a new speed from the spread of a few runs.
        if (to - from > 2 * kRecentRuns) {
            bool clear = true;
            for (std::size_t r = to - kRecentRuns; r < to; ++r)
                clear = clear && (!runs_[r].mark || runs_[r].clear);
            const Timing recent = timingOver(to - kRecentRuns, to);
            const double ratio = recent.dot / dot;
            if (clear && recent.apart && (ratio < 1 / kNewSpeed || ratio > kNewSpeed))
                dot = recent.dot;
        }
        dotSteps = std::clamp(dot, steps(15), steps(400));
        const double wanted = 0.8 * dotSteps;
        if (std::abs(wanted - filterSteps_) > 0.1 * filterSteps_)
            setFilterLength(static_cast<int>(std::lround(wanted)));
    }
    finalise();
}

FilterDetector::Timing FilterDetector::Chain::timingOver(std::size_t from, std::size_t to) const {
    to = std::min(to, runs_.size());
    std::vector<double> marks, gaps;
    // Marks that noise could have made, and the gaps beside them, would
    // teach it their own length: the filter would shorten to noise's speed.
    const auto timed = [&](std::size_t r) {
        return r >= runs_.size() || !runs_[r].mark || runs_[r].timed;
    };
    for (std::size_t r = from; r < to; ++r) {
        if (runs_[r].length <= 0 || runs_[r].leading || !timed(r))
            continue;
        if (!runs_[r].mark && ((r > 0 && !timed(r - 1)) || !timed(r + 1)))
            continue;
        (runs_[r].mark ? marks : gaps).push_back(runs_[r].length);
    }
    Timing t;
    t.dot = dotSteps;
    // One long carrier or a long silence is no part of the clusters.
    const double markCut = 4 * medianOf(marks);
    std::erase_if(marks, [&](double m) { return m > markCut; });
    std::vector<double> sortedGaps = gaps;
    std::sort(sortedGaps.begin(), sortedGaps.end());
    if (!sortedGaps.empty()) {
        const double cut = 20 * sortedGaps[sortedGaps.size() / 5];
        std::erase_if(gaps, [&](double g) { return g > cut; });
    }
    const Clusters m = splitInTwo(marks, 1.8);
    const Clusters g = splitInTwo(gaps, 1.8);
    t.apart = m.apart && g.apart;
    double markDot = 0, gapDot = 0;
    if (m.apart)
        markDot = m.low;
    if (g.apart)
        gapDot = g.low;
    if (markDot > 0 && gapDot > 0)
        t.dot = 0.5 * (markDot + gapDot); // a biased threshold lengthens one and shortens the other
    else if (markDot > 0)
        t.dot = markDot;
    else if (gapDot > 0)
        t.dot = gapDot;
    t.centres = {m.apart ? m.low : t.dot, m.apart ? m.high : 3 * t.dot, g.apart ? g.low : t.dot,
                 3 * t.dot, 7 * t.dot};
    t.dashFrom = between(t.centres[0], t.centres[1]);
    t.carrierFrom = 3 * t.centres[1];
    if (g.apart) {
        // Letter and word gaps: word gaps are few and both spread widely, so
        // one centre is fitted with the word gap at 7/3 of the letter gap, as
        // it is at any speed and with stretched gaps alike.
        const std::span<const double> rest(gaps.begin() + static_cast<std::ptrdiff_t>(g.lowCount),
                                           gaps.end());
        // Fitted from a few starts; the one the gaps fit best wins.
        double best = 0, bestMisfit = 1e300;
        for (std::size_t start : {std::size_t{0}, rest.size() / 4, rest.size() / 2}) {
            double letter = rest[start];
            for (int round = 0; round < 5; ++round) {
                double sum = 0;
                for (double gap : rest)
                    sum += gap < between(letter, 7.0 / 3 * letter) ? gap : gap * 3 / 7;
                letter = sum / static_cast<double>(rest.size());
            }
            double misfit = 0;
            for (double gap : rest)
                misfit += std::min(std::abs(std::log(gap / letter)),
                                   std::abs(std::log(gap / (7.0 / 3 * letter))));
            if (misfit < bestMisfit) {
                bestMisfit = misfit;
                best = letter;
            }
        }
        const double letter = best;
        t.centres[3] = letter;
        t.centres[4] = 7.0 / 3 * letter;
    }
    // Of two kinds of gap the longer spreads wider and is the rarer (a letter
    // has a few element gaps, a word a few letter gaps): the limit lies past
    // the point as many deviations from either centre, toward the longer.
    t.letterFrom = kLetterPast * between(t.centres[2], t.centres[3]);
    t.wordFrom = kWordPast * between(t.centres[3], t.centres[4]);
    return t;
}

double FilterDetector::Chain::misfit(std::size_t from, std::size_t to, const Timing& timing) const {
    double misfit = 0;
    for (std::size_t r = from; r < std::min(to, runs_.size()); ++r) {
        const Run& run = runs_[r];
        if (run.length <= 0)
            continue;
        const double x = std::log(run.length);
        double nearest = 1e9;
        for (std::size_t c = run.mark ? 0 : 2; c < (run.mark ? 2 : 5); ++c)
            nearest = std::min(nearest, std::abs(x - std::log(timing.centres[c])));
        misfit += nearest;
    }
    return misfit;
}

void FilterDetector::Chain::newTransmission() {
    // The runs from the next mark on are timed by themselves, from a speed
    // not yet known, and its first second sets its levels (a weaker or a
    // fading station after a strong one) once the frame that found the new
    // tone has been mixed.
    transmissions_[0] = transmissions_[1];
    transmissions_[1] = firstRunNumber_ + runs_.size() + (current_.mark ? 0 : 1);
    dotSteps = steps(kStartDot_ms);
    setFilterLength(static_cast<int>(std::lround(0.8 * dotSteps)));
    levelsKnown_ = false;
    startup_.clear();
    markPeakCount_ = 0;
    fading_ = false;
    toneFrom_ = samplesIn_ - kFft;
}

void FilterDetector::Chain::withinTransmission(std::size_t run, std::size_t& from,
                                               std::size_t& to) const {
    for (auto it = transmissions_.rbegin(); it != transmissions_.rend(); ++it) {
        const std::size_t start = *it > firstRunNumber_ ? *it - firstRunNumber_ : 0;
        if (run >= start) {
            from = std::max(from, start);
            return;
        }
        to = std::min(to, start);
    }
}

FilterDetector::Timing FilterDetector::Chain::timingAround(std::size_t run) const {
    const std::size_t reach = kClusterReach;
    std::size_t from = run > reach ? run - reach : 0;
    std::size_t to = run + reach + 1;
    withinTransmission(run, from, to);
    const Timing both = timingOver(from, to);
    const Timing before = timingOver(from, run + 1);
    const Timing after = timingOver(run, to);
    const double ratio = before.dot / after.dot;
    if (ratio > 0.67 && ratio < 1.5)
        return both;
    // The speed changes here: the side whose clusters the nearby runs fit.
    const std::size_t near = 4;
    const std::size_t nearFrom = run > near ? run - near : 0;
    return misfit(nearFrom, run + near + 1, before) <= misfit(nearFrom, run + near + 1, after)
               ? before
               : after;
}

std::string_view FilterDetector::symbols(const Run& run, const Timing& timing) {
    static const std::string dot(1, kDot);
    const double length = run.length;
    if (run.mark) {
        if (length <= 0 || length > timing.carrierFrom)
            return {};
        return length > timing.dashFrom ? std::string_view("-") : std::string_view(dot);
    }
    if (length > timing.wordFrom)
        return "  ";
    return length > timing.letterFrom ? " " : "";
}

void FilterDetector::Chain::finalise() {
    const auto finalSamples = static_cast<std::uint64_t>(kFinalAfter_s * kRate_hz);
    const std::uint64_t newest = decided_ * kDecimation;
    while (finalRuns_ < runs_.size() && runs_[finalRuns_].endSample + finalSamples < newest) {
        // Neighbouring runs share their clusters.
        const std::uint64_t number = firstRunNumber_ + finalRuns_;
        // A new transmission is timed from its own runs at once.
        const bool begins = std::find(transmissions_.begin(), transmissions_.end(), number) !=
                                transmissions_.end() &&
                            number > 0;
        if (!finalTimed_ || number >= finalTimedAt_ + 4 || begins) {
            finalTimed_ = true;
            finalTimedAt_ = number;
            finalTiming_ = timingAround(std::min(finalRuns_ + 2, runs_.size() - 1));
        }
        const Run& run = runs_[finalRuns_];
        const std::string_view runSymbols = symbols(run, finalTiming_);
        const bool split = splitsLetter(finalRuns_, finalTiming_);
        if (run.mark) {
            // A letter's symbols wait for its end, which may mend them.
            letter_ += runSymbols;
            if (!runSymbols.empty())
                letterMarks_.push_back(std::log(run.length / finalTiming_.dashFrom));
            // A carrier is no element; and where noise could have made or
            // broken a mark, the count of elements tells nothing.
            if ((runSymbols.empty() && run.length > 0) || (!runSymbols.empty() && !run.clear))
                letterMendable_ = false;
            if (!runSymbols.empty() && run.heard)
                letterHeard_ = true;
        } else if (!runSymbols.empty() || split) {
            // A letter none of whose marks rose where noise seldom reaches is
            // no letter: noise makes such marks, and a signal that weak is
            // read wrong more often than right.
            if (letterHeard_)
                finished += mendedLetter();
            letter_.clear();
            letterMarks_.clear();
            letterMendable_ = true;
            letterHeard_ = false;
            finished += runSymbols;
            if (split)
                finished += ' ';
        }
        if (run.mark && run.length > 0) {
            const std::uint64_t begin = finalRuns_ > 0 ? runs_[finalRuns_ - 1].endSample : 0;
            finishedSpans.push_back({begin, run.endSample});
        }
        ++finalRuns_;
    }
    while (finalRuns_ > kContextRuns) {
        runs_.pop_front();
        --finalRuns_;
        ++firstRunNumber_;
    }
}

bool FilterDetector::Chain::splitsLetter(std::size_t gap, const Timing& timing) const {
    // No letter has more than a few elements: a longer run of elements
    // without a letter gap (a hand-sent fist whose letter gaps are hardly
    // longer than its element gaps) holds one at its longest gap, and each
    // part again while it is too long.
    const auto inLetter = [&](std::size_t r) {
        const Run& run = runs_[r];
        return run.mark ? !symbols(run, timing).empty()
                        : !run.leading && symbols(run, timing).empty();
    };
    if (gap >= runs_.size() || runs_[gap].mark || !inLetter(gap))
        return false;
    std::size_t first = gap, last = gap; // runs of the letter
    while (first > 0 && inLetter(first - 1))
        --first;
    if (first == 0 && firstRunNumber_ > 0)
        return false; // its start is no longer known
    while (last + 1 < runs_.size() && inLetter(last + 1))
        ++last;
    if (last + 1 >= runs_.size())
        return false; // not ended yet
    if (!runs_[first].mark)
        ++first;
    if (!runs_[last].mark)
        --last;
    if (last < first + 2 || last <= gap || first >= gap)
        return false; // no element on one side (a carrier)
    for (std::size_t r = first; r <= last; r += 2)
        if (!runs_[r].clear)
            return false; // marks in noise: their count tells nothing
    // Marks and gaps alternate from `first` to `last`.
    while ((last - first) / 2 + 1 > kMostElements) {
        std::size_t longest = first + 1;
        double others = 0; // the mean of the other gaps
        for (std::size_t r = first + 1; r < last; r += 2) {
            others += runs_[r].length;
            if (runs_[r].length > runs_[longest].length)
                longest = r;
        }
        others = (others - runs_[longest].length) / static_cast<double>((last - first) / 2 - 1);
        // Evenly spaced, the run is one sign of its own (the error sign's
        // eight dots, a prosign sent as one): it is not split.
        if (runs_[longest].length < kSplitGapFactor * others)
            return false;
        if (longest == gap)
            return true;
        if (gap < longest)
            last = longest - 1;
        else
            first = longest + 1;
    }
    return false;
}

bool FilterDetector::Chain::known(std::string_view sign) const {
    return std::binary_search(knownSigns->begin(), knownSigns->end(), sign);
}

std::string FilterDetector::Chain::mendedLetter() const {
    if (!knownSigns || letter_.empty() || !letterMendable_ || known(letter_))
        return letter_;
    // No sign of the table: the element nearest the limit of dot and dash
    // whose other reading gives a sign is read the other way. (Taking back a
    // letter gap or an element gap instead was tried: a wrong split costs
    // two letters where the unknown sign cost one, and lost more than it won.)
    std::string best = letter_;
    double bestMargin = kMendWithin;
    for (std::size_t i = 0; i < letter_.size(); ++i) {
        const double margin = std::abs(letterMarks_[i]);
        if (margin >= bestMargin)
            continue;
        std::string other = letter_;
        other[i] = other[i] == '-' ? kDot : '-';
        if (known(other)) {
            best = other;
            bestMargin = margin;
        }
    }
    return best;
}

std::string FilterDetector::Chain::provisional() const {
    std::string text = letter_;
    if (runs_.empty())
        return text;
    Timing timing;
    for (std::size_t r = finalRuns_; r < runs_.size(); ++r) {
        if ((r - finalRuns_) % 4 == 0)
            timing = timingAround(std::min(r + 2, runs_.size() - 1));
        text += symbols(runs_[r], timing);
        if (splitsLetter(r, timing))
            text += ' ';
    }
    text += symbols(current_, timingAround(runs_.size() - 1));
    return text;
}

std::vector<MarkSpan> FilterDetector::Chain::pendingSpans() const {
    std::vector<MarkSpan> spans;
    for (std::size_t r = finalRuns_; r < runs_.size(); ++r)
        if (runs_[r].mark && runs_[r].length > 0 && r > 0)
            spans.push_back({runs_[r - 1].endSample, runs_[r].endSample});
    if (current_.mark && !runs_.empty())
        spans.push_back({runs_.back().endSample, decided_ * kDecimation});
    return spans;
}

} // namespace telvane
