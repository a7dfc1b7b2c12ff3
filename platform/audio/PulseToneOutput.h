#pragma once
// The tone output straight to the PulseAudio (or PipeWire) sound server. One
// playback stream, opened at the first use and kept open, is fed in step with
// the steady clock from the sound server client's own loop thread (at a
// real-time priority where the system allows). Its depth follows the use: a
// short stream while keys come as they are pressed, a long one while a text
// planned ahead sounds, so that a sound server held up for a few hundred
// milliseconds by a busy machine still has the text's samples to play.

#include "core/sound/ToneOutput.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;

namespace telvane {

class ToneGenerator;

class PulseToneOutput : public ToneOutput {
public:
    PulseToneOutput();
    // Plays these samples (unsigned 8-bit at 11025/s) at each key down instead
    // of the built-in tone.
    explicit PulseToneOutput(std::vector<std::uint8_t> tone);
    ~PulseToneOutput() override;
    PulseToneOutput(const PulseToneOutput&) = delete;
    PulseToneOutput& operator=(const PulseToneOutput&) = delete;

    // Whether a sound server answers here.
    static bool serverAnswers();

    bool prepare() override;
    void keyDown() override;
    void keyUp() override;
    bool keysAhead() const override { return true; }
    void keyAt(bool down, Clock::time_point when) override;
    void keyUpFrom(Clock::time_point when) override;
    std::chrono::microseconds soundDelay() const override;
    void setDepth(Depth depth) override { wanted_ = depth; }
    void cutOff() override;
    int stalls() const override { return stalls_; }
    bool lost() const override { return lost_; }

    // How far each edge lies behind its key event, once open.
    int latency_ms() const;
    int lateEdges() const;
    // The depth the stream has now.
    Depth depth() const { return depth_; }
    // Whether the feeding thread runs at a real-time priority.
    bool realTime() const { return realTime_; }

private:
    static void onTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                       void* self);
    // With the loop's lock held.
    void feed();
    std::int64_t playedFrames() const; // -1 while the server gives no time
    bool applyDepth(Clock::time_point now);
    // Unlocked: open returns with the stream running steadily, or false.
    bool open();
    bool waitUntilSteady();
    void close();
    // With openMutex_ held.
    bool prepareLocked();
    void push(bool down, Clock::time_point when);

    std::vector<std::uint8_t> tone_; // empty: the built-in tone
    // The connection, its stream and what feeds it: changed with the loop's
    // lock held (or with no loop running).
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* tick_ = nullptr;
    std::unique_ptr<ToneGenerator> generator_;
    std::vector<char> block_;
    bool steady_ = false; // underflows count from then on

    std::mutex openMutex_; // prepare and close from the callers' threads
    std::atomic<bool> open_{false};
    std::atomic<bool> lost_{false};
    std::atomic<bool> realTime_{false};
    std::atomic<Depth> wanted_{Depth::Live};
    std::atomic<Depth> depth_{Depth::Live};
    std::atomic<int> stalls_{0};
};

// The tone output of this system: straight to the sound server when one
// answers, else through Qt Multimedia.
std::unique_ptr<ToneOutput> makeToneOutput(std::vector<std::uint8_t> tone = {});

} // namespace telvane
