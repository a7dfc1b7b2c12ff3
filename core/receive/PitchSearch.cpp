#include "core/receive/PitchSearch.h"

#include "core/receive/Median.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace telvane {
namespace {

constexpr double kRate_hz = 11025;
constexpr std::size_t kFft = PitchSearch::kFft;
constexpr double kBin_hz = kRate_hz / kFft;
constexpr int kChoosing = 5; // frames after the first tone in which the strongest is taken
constexpr double kLowestPitch_hz = 150;
constexpr double kHighestPitch_hz = 3000;
constexpr double kLockReach_hz = 25; // a locked pitch reads the station this near it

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

} // namespace

PitchSearch::PitchSearch() : spectrum_(kFft / 2, 0.0) {
    frame_.reserve(kFft);
}

bool PitchSearch::lock(std::optional<double> pitch, std::uint64_t samplesIn) {
    locked_ = pitch.has_value();
    if (!locked_)
        return false; // the search goes on from the pitch held now
    if (pitch_hz_ == 0)
        toneFrom_ = samplesIn;
    lockedAt_hz_ = std::clamp(*pitch, kLowestPitch_hz, kHighestPitch_hz);
    lockSeen_ = 0;
    pitch_hz_ = lockedAt_hz_;
    return true;
}

PitchSearch::Change PitchSearch::frame(std::uint64_t samplesIn) {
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
            return Change::None; // no tone near the lock in this frame
        const double found = std::clamp(refined(local), low, high);
        // The first frames of the tone place the mixer before it reaches the
        // tone; later ones follow a drift.
        pitch_hz_ = lockSeen_ < kChoosing ? found : pitch_hz_ + 0.2 * (found - pitch_hz_);
        ++lockSeen_;
        return Change::Moved;
    }
    const bool standsOut = spectrum_[peak] > 15 * around(spectrum_, peak) && spectrum_[peak] > 0;
    if (pitch_hz_ == 0) {
        if (!standsOut)
            return Change::None;      // no tone yet
        toneFrom_ = samplesIn - kFft; // the frame that holds the first tone
        pitch_hz_ = refined(peak);
        sinceFound_ = 0;
        heldSeen_ = 0;
        return Change::Moved;
    }
    if (sinceFound_ < kChoosing) {
        // Until the mixer reaches the first tone, the strongest is taken.
        ++sinceFound_;
        if (!standsOut)
            return Change::None;
        pitch_hz_ = refined(peak);
        return Change::Moved;
    }
    // The tone held: is it in this frame, and where exactly.
    const auto held = static_cast<std::size_t>(std::lround(pitch_hz_ / kBin_hz));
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
        pitch_hz_ = refined(peak); // a new tone: another transmission
        // Its levels are read from the first frame it stood out in.
        toneFrom_ = samplesIn - std::min<std::uint64_t>(
                                    samplesIn, static_cast<std::uint64_t>(farFrames_) * kFft);
        heldAbsent_ = 0;
        farFrames_ = 0;
        heldSeen_ = 0;
        return Change::NewTone;
    }
    if (!(local > from && local < to && spectrum_[local] > 15 * around(spectrum_, local)))
        return Change::None;
    pitch_hz_ = pitch_hz_ + 0.2 * (refined(local) - pitch_hz_); // a drift
    return Change::Moved;
}

} // namespace telvane
