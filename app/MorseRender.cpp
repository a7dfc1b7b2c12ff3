/*
 * Renders a playback into a sample buffer without waiting in real time. PlayMorseText runs against
 * a virtual clock that its wait callback advances, while the recorder turns key edges into
 * intervals. Tone samples are then copied over silence for each interval.
 */
#include "MorseRender.h"

#include "ToneResource.h"
#include "WavFile.h"

namespace telvane {
namespace {

// Notes the virtual time of each key edge.
class EdgeRecorder : public ToneOutput {
public:
    explicit EdgeRecorder(const std::int64_t& now_ms) : now_ms_(now_ms) {}
    bool Prepare() override { return true; }
    void KeyDown() override {
        down_ = true;
        downAt_ms_ = now_ms_;
    }
    void KeyUp() override {
        // A release without a press adds nothing; a key still down at the end leaves no interval.
        if (down_)
            intervals.push_back({downAt_ms_, now_ms_});
        down_ = false;
    }

    struct Interval {
        std::int64_t from_ms, to_ms;
    };
    std::vector<Interval> intervals;

private:
    const std::int64_t& now_ms_;
    bool down_ = false;
    std::int64_t downAt_ms_ = 0;
};

std::size_t SampleAt(std::int64_t ms) {
    return static_cast<std::size_t>(ms * kSampleRate_hz / 1000);
}

} // namespace

std::vector<std::uint8_t> RenderPlayback(std::string_view played, const PlaybackTiming& timing) {
    std::int64_t now_ms = 0;
    EdgeRecorder tone(now_ms);
    ToneKey key(tone);
    PlayMorseText(played, timing, key, tone, [&](int ms) { now_ms += ms > 0 ? ms : 0; }, {});
    // The clock never runs backwards, so no interval ends beyond this length.
    std::vector<std::uint8_t> samples(SampleAt(now_ms), kSilence);
    const std::vector<std::uint8_t>& toneSamples = ToneSamples();
    for (const auto& interval : tone.intervals) {
        const std::size_t from = SampleAt(interval.from_ms);
        const std::size_t to = SampleAt(interval.to_ms);
        // Each interval restarts the tone at its first sample; past the tone's end, silence
        // remains.
        for (std::size_t k = from; k < to && k - from < toneSamples.size(); ++k)
            samples[k] = toneSamples[k - from];
    }
    return samples;
}

} // namespace telvane
