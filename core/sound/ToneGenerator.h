#pragma once
// The samples of the tone output: tone while the key is down (from the tone's
// first sample at each key down), silence while it is up, in the device's format.
//
// A sound device takes its data in periods of several milliseconds, so switching
// the key at the next period would move each edge by up to a period. Each key
// event is therefore stamped on the steady clock when it happens, and the
// generator places the edge at the frame that belongs to that time plus a
// constant latency. Frames are generated in step with the steady clock, a fixed
// lead ahead of it, so the frame of a time is known in advance; in quiet spells
// the generator takes a fresh reading of the device's position, so the device's
// clock cannot drift away from the steady clock over a long session.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace telvane {

struct OutputFormat {
    enum class Sample { UInt8, Int16, Int32, Float };
    int rate_hz = 11025;
    int channels = 1;
    Sample sample = Sample::UInt8;
    int bytesPerSample() const {
        return sample == Sample::UInt8 ? 1 : sample == Sample::Int16 ? 2 : 4;
    }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
};

class ToneGenerator {
public:
    using Clock = std::chrono::steady_clock;

    // tone: unsigned 8-bit samples at 11025/s, resampled to the format's rate.
    // lead: how far generation runs ahead of the clock (what the device holds
    // queued); latency: how far an edge lies behind its key event, which must
    // exceed the lead plus the longest delay between two calls of Generate.
    ToneGenerator(OutputFormat format, std::vector<std::uint8_t> tone,
                  std::chrono::microseconds lead, std::chrono::microseconds latency);

    // Any thread. An event may come ahead of its time (a planned text hands its
    // edges over early); events are kept in time order, so each lands on the
    // frame of its own time however early it came.
    void pushKey(bool down, Clock::time_point when);
    // Any thread: drops the events after `when` and puts the key up there (an
    // abort of a text handed over ahead).
    void keyUpFrom(Clock::time_point when);
    int lateEdges() const;

    // True while the key is up and no edge waits.
    bool idle() const;
    // True in a quiet spell: no key down, none pending, none for a second.
    bool quiet(Clock::time_point now) const;
    // Sets the clocks afresh: the device plays playedFrames (counted like ours)
    // at `now`. Done when the device begins to play and in quiet spells.
    // Generation is paced from the device's position, so what the device holds
    // queued returns to the lead; edges are placed from the same time but never
    // before what has been generated, so no edge of a later event is late.
    void resync(Clock::time_point now, std::int64_t playedFrames);
    // The frames due by `now`: those up to now + lead not generated yet.
    std::int64_t framesDue(Clock::time_point now) const;
    // Writes the next `frames` frames to `out` (frames × bytesPerFrame bytes).
    void generate(char* out, std::int64_t frames);
    std::int64_t position() const { return position_; }

    // Sets how far generation runs ahead and how far an edge lies behind its
    // event, then the clocks afresh as resync does. Only between texts: false,
    // and nothing changes, while the key is down or an edge waits. A longer
    // lead is filled with silence at once; with a shorter one generation
    // pauses until the device has caught up, and until then an edge keeps the
    // longer latency, so none lands before what has been generated.
    bool changeLead(std::chrono::microseconds lead, std::chrono::microseconds latency,
                    Clock::time_point now, std::int64_t playedFrames);

    const OutputFormat& format() const { return format_; }
    std::chrono::microseconds latency() const {
        std::lock_guard lock(mutex_);
        return latency_;
    }

private:
    struct KeyEvent {
        bool down;
        Clock::time_point when;
    };
    std::int64_t frameOf(Clock::time_point when) const;
    void resyncLocked(Clock::time_point now, std::int64_t playedFrames);
    double nextToneValue(); // -1 .. 1
    void writeFrame(char* out, double value) const;

    const OutputFormat format_;
    const std::vector<std::uint8_t> tone_;
    std::chrono::microseconds lead_;
    std::chrono::microseconds latency_;

    mutable std::mutex mutex_;
    std::deque<KeyEvent> events_;
    int lateEdges_ = 0;

    bool anchored_ = false;
    // Pacing: the frame the device plays at paceTime_.
    Clock::time_point paceTime_;
    std::int64_t paceFrame_ = 0;
    // Edges: an event at edgeTime_ - latency_ lands on edgeFrame_.
    Clock::time_point edgeTime_;
    std::int64_t edgeFrame_ = 0;
    Clock::time_point lastEvent_;
    std::int64_t position_ = 0; // frames generated so far
    bool down_ = false;
    std::int64_t toneFrame_ = 0; // frames since the key went down
};

} // namespace telvane
