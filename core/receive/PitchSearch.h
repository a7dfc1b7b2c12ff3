#pragma once
// The filter detector's pitch search: the spectrum (FFTW, Hann window, 2048
// points) of each frame of the input, smoothed over frames, gives the tone as
// the strongest lasting peak between 150 and 3000 Hz that stands out of the
// noise around it, or the one within 25 Hz of a pitch the caller locked. The
// tone held is followed through a drift; another station that is the
// strongest between two elements does not move it. A peak of noise taken for
// a tone gives way at once to a tone that stands out twice while the one held
// stays away; a tone gone for a second, or another one the strongest for
// seconds, is a new transmission.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace telvane {

class PitchSearch {
public:
    static constexpr std::size_t kFft = 2048; // samples a frame

    // What a frame changed.
    enum class Change {
        None,
        Moved,   // the pitch found or followed
        NewTone, // another transmission, at the new pitch
    };

    PitchSearch();
    // Takes the input's `samplesIn`-th sample.
    Change take(std::uint8_t sample, std::uint64_t samplesIn) {
        frame_.push_back(static_cast<float>(sample) - 128.0f);
        return frame_.size() < kFft ? Change::None : frame(samplesIn);
    }
    // Holds the pitch near the caller's: true when it moved there. nullopt:
    // the search goes on from the pitch held now.
    bool lock(std::optional<double> pitch_hz, std::uint64_t samplesIn);
    // The pitch followed; 0 until a tone was found.
    double pitch_hz() const { return pitch_hz_; }
    // Where the frame that found the tone began, in samples of the input.
    std::uint64_t toneFrom() const { return toneFrom_; }

private:
    Change frame(std::uint64_t samplesIn);

    double pitch_hz_ = 0;
    bool locked_ = false;
    double lockedAt_hz_ = 0; // the caller's pitch: the tone is sought near it
    int lockSeen_ = 0;       // frames with a tone near the locked pitch
    std::vector<float> frame_;
    int heldAbsent_ = 0;         // frames without the tone held
    int farFrames_ = 0;          // frames with another tone the strongest
    int sinceFound_ = 0;         // frames since the first tone
    int heldSeen_ = 0;           // frames with the tone held in them since it was taken
    std::uint64_t toneFrom_ = 0; // where the frame that found the first pitch began
    std::vector<double> spectrum_;
};

} // namespace telvane
