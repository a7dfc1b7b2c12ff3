#include "core/playback/MorseRender.h"

#include "core/sound/ToneResource.h"
#include "core/sound/WavFile.h"

namespace telvane {
namespace {

// Notes the virtual time of each key edge.
class EdgeRecorder : public ToneOutput {
public:
    explicit EdgeRecorder(const std::int64_t& now_ms) : now_ms_(now_ms) {}
    bool prepare() override { return true; }
    void keyDown() override {
        down_ = true;
        downAt_ms_ = now_ms_;
    }
    void keyUp() override {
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

std::size_t sampleAt(std::int64_t ms) {
    return static_cast<std::size_t>(ms * kSampleRate_hz / 1000);
}

} // namespace

std::vector<std::uint8_t> renderPlayback(std::string_view played, const PlaybackTiming& timing) {
    std::int64_t now_ms = 0;
    EdgeRecorder tone(now_ms);
    ToneKey key(tone);
    playMorseText(played, timing, key, tone, [&](int ms) { now_ms += ms > 0 ? ms : 0; }, {});
    std::vector<std::uint8_t> samples(sampleAt(now_ms), kSilence);
    const std::vector<std::uint8_t>& tonePcm = toneSamples();
    for (const auto& interval : tone.intervals) {
        const std::size_t from = sampleAt(interval.from_ms);
        const std::size_t to = sampleAt(interval.to_ms);
        for (std::size_t k = from; k < to && k - from < tonePcm.size(); ++k)
            samples[k] = tonePcm[k - from];
    }
    return samples;
}

} // namespace telvane
