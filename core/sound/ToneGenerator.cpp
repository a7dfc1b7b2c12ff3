/*
 * Turns time-stamped key events into sound frames. pushKey and keyUpFrom fill a queue in time
 * order; framesDue tells how many frames are wanted by now, and generate writes them, taking each
 * event off as its frame comes up. resync ties frame numbers to the steady clock through two
 * anchors, one for pacing and one for placing edges, and has to run before framesDue and generate
 * can go by the clock. One mutex guards the queue and the anchors against use from several
 * threads.
 */
#include "core/sound/ToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telvane {
namespace {

constexpr int kToneRate_hz = 11025;
constexpr auto kQuietSpell = std::chrono::seconds(1);

// Rounds down rather than towards zero, as the duration may be negative: at 11025 Hz, -50 µs is
// -0.55 frames and gives -1, so the frames before an anchor are as long as those after it.
std::int64_t framesIn(std::chrono::nanoseconds duration, int rate_hz) {
    return static_cast<std::int64_t>(
        std::floor(static_cast<double>(duration.count()) * rate_hz / 1e9));
}

} // namespace

ToneGenerator::ToneGenerator(OutputFormat format, std::vector<std::uint8_t> tone,
                             std::chrono::microseconds lead, std::chrono::microseconds latency)
    : format_(format), tone_(std::move(tone)), lead_(lead), latency_(latency) {}

void ToneGenerator::pushKey(bool down, Clock::time_point when) {
    std::lock_guard lock(mutex_);
    // After the events of the same time, so a key up and a key down at one
    // instant (a long mark keyed again) keep their order.
    const auto place = std::upper_bound(
        events_.begin(), events_.end(), when,
        [](Clock::time_point at, const KeyEvent& event) { return at < event.when; });
    events_.insert(place, {down, when});
}

void ToneGenerator::keyUpFrom(Clock::time_point when) {
    std::lock_guard lock(mutex_);
    // Events at exactly `when` stay and the key up goes behind them. With events at 10, 20 and 30
    // ms and `when` at 20, only the one at 30 is dropped.
    while (!events_.empty() && events_.back().when > when)
        events_.pop_back();
    // Added even to an empty queue, because generate may already have taken the key down.
    events_.push_back({false, when});
}

int ToneGenerator::lateEdges() const {
    std::lock_guard lock(mutex_);
    return lateEdges_;
}

bool ToneGenerator::idle() const {
    std::lock_guard lock(mutex_);
    return !down_ && events_.empty();
}

bool ToneGenerator::quiet(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    // Without an anchor lastEvent_ means nothing yet, and the generator still waits for its first
    // resync.
    return !anchored_ || (!down_ && events_.empty() && now - lastEvent_ > kQuietSpell);
}

void ToneGenerator::resync(Clock::time_point now, std::int64_t playedFrames) {
    std::lock_guard lock(mutex_);
    resyncLocked(now, playedFrames);
}

bool ToneGenerator::changeLead(std::chrono::microseconds lead, std::chrono::microseconds latency,
                               Clock::time_point now, std::int64_t playedFrames) {
    std::lock_guard lock(mutex_);
    // A new latency would move the edges still waiting in the queue.
    if (down_ || !events_.empty())
        return false;
    lead_ = lead;
    latency_ = latency;
    // Otherwise the first resync picks up the new values.
    if (anchored_)
        resyncLocked(now, playedFrames);
    return true;
}

void ToneGenerator::resyncLocked(Clock::time_point now, std::int64_t playedFrames) {
    paceTime_ = now;
    paceFrame_ = playedFrames;
    edgeTime_ = now;
    // The second term takes over when more is queued than the lead asks for. At 48000 Hz with
    // frame 2400 playing, 4800 generated and a new lead of 20 ms (960 frames), edges count from
    // 3840 instead of 2400; with a latency above the lead, an event at `now` then lands after
    // frame 4800.
    edgeFrame_ = std::max(playedFrames, position_ - framesIn(lead_, format_.rate_hz));
    // Only the first anchor sets this; doing so at each resync would end the quiet spell in which
    // it takes place.
    if (!anchored_)
        lastEvent_ = now;
    anchored_ = true;
}

std::int64_t ToneGenerator::framesDue(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    // 10 ms after the anchor, with a lead of 50 ms at 48000 Hz, the target is paceFrame_ + 2880.
    // It can lie behind position_ after the lead was shortened; then nothing is due.
    const std::int64_t target = paceFrame_ + framesIn(now - paceTime_ + lead_, format_.rate_hz);
    return std::max<std::int64_t>(0, target - position_);
}

// The caller holds the mutex. With a latency of 60 ms at 48000 Hz, an event 10 ms after edgeTime_
// lands 3360 frames after edgeFrame_.
std::int64_t ToneGenerator::frameOf(Clock::time_point when) const {
    return edgeFrame_ + framesIn(when - edgeTime_ + latency_, format_.rate_hz);
}

double ToneGenerator::nextToneValue() {
    // Worked out from the frame count instead of adding up a step, so no rounding error builds up.
    // At 44100 Hz each frame moves a quarter of a tone sample.
    const double at = static_cast<double>(toneFrame_++) * kToneRate_hz / format_.rate_hz;
    const auto index = static_cast<std::size_t>(at);
    if (index >= tone_.size())
        return 0.0; // a key-down longer than the tone: silence
    // The last sample has no successor and runs towards silence (128).
    const double next = index + 1 < tone_.size() ? tone_[index + 1] : 128.0;
    const double sample = tone_[index] + (next - tone_[index]) * (at - static_cast<double>(index));
    return (sample - 128.0) / 128.0;
}

void ToneGenerator::writeFrame(char* out, double value) const {
    const int bytes = format_.bytesPerSample();
    for (int c = 0; c < format_.channels; ++c) {
        char* sample = out + c * bytes;
        switch (format_.sample) {
        case OutputFormat::Sample::UInt8: {
            const auto v =
                static_cast<std::uint8_t>(std::clamp(std::lround(128.0 + value * 128.0), 0L, 255L));
            std::memcpy(sample, &v, 1);
            break;
        }
        case OutputFormat::Sample::Int16: {
            // Scaled by 32767 because 32768 would not fit the type at 1.0.
            const auto v = static_cast<std::int16_t>(std::lround(value * 32767.0));
            std::memcpy(sample, &v, 2);
            break;
        }
        case OutputFormat::Sample::Int32: {
            const auto v = static_cast<std::int32_t>(std::llround(value * 2147483647.0));
            std::memcpy(sample, &v, 4);
            break;
        }
        case OutputFormat::Sample::Float: {
            const auto v = static_cast<float>(value);
            std::memcpy(sample, &v, 4);
            break;
        }
        }
    }
}

void ToneGenerator::generate(char* out, std::int64_t frames) {
    std::lock_guard lock(mutex_);
    const int bytesPerFrame = format_.bytesPerFrame();
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::int64_t frame = position_ + f;
        // A loop, as several events may fall on one frame; the last one decides the key. An
        // overdue event passes the test too and takes effect at the current frame.
        while (!events_.empty() && frameOf(events_.front().when) <= frame) {
            const KeyEvent event = events_.front();
            events_.pop_front();
            // position_ stays at the start of the block until the loop is done. In a block
            // starting at frame 480 an edge for 470 counts as late, one for 490 does not.
            if (frameOf(event.when) < position_)
                ++lateEdges_; // its frame had gone out before the event came
            if (event.down)
                toneFrame_ = 0; // each key down starts the tone from its first sample
            down_ = event.down;
            lastEvent_ = event.when;
        }
        writeFrame(out + f * bytesPerFrame, down_ ? nextToneValue() : 0.0);
    }
    position_ += frames;
}

} // namespace telvane
