#pragma once
// The tone output on the default sound output device. One audio sink, opened
// at the first use and kept open, lives on a thread of its own with its own
// event loop, so a main thread blocked in a playback wait never starves it. The
// thread feeds the sink every few milliseconds from a ToneGenerator; key events
// reach the generator time-stamped.

#include "core/sound/ToneOutput.h"

#include <QIODevice>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>

#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;
class QTimer;

namespace telvane {

class ToneGenerator;

class QtToneOutput : public ToneOutput {
public:
    QtToneOutput();
    // Plays these samples (unsigned 8-bit at 11025/s) at each key down instead
    // of the built-in tone: the practice window's tone at the learner's pitch.
    explicit QtToneOutput(std::vector<std::uint8_t> tone);
    ~QtToneOutput() override;
    QtToneOutput(const QtToneOutput&) = delete;
    QtToneOutput& operator=(const QtToneOutput&) = delete;

    bool prepare() override;
    void keyDown() override;
    void keyUp() override;
    bool keysAhead() const override { return true; }
    void keyAt(bool down, Clock::time_point when) override;
    void keyUpFrom(Clock::time_point when) override;
    std::chrono::microseconds soundDelay() const override;
    // Closes the device, dropping what it holds; the next key down opens it again.
    void cutOff() override;
    int stalls() const override { return stalls_; }
    bool lost() const override { return lost_; }
    // The longest stall so far: how long the output held more than it could
    // pass to the server beyond its buffer.
    int longestStall_ms() const { return longestStall_ms_; }

    // How far each edge lies behind its key event, once open.
    int latency_ms() const;
    // Edges that came too late for their place.
    int lateEdges() const;

private:
    bool openOnAudioThread();
    void closeOnAudioThread();
    void feed();
    std::int64_t playedFrames() const;
    bool waitUntilSteady();
    void noteBacklog();
    bool deviceGone();

    QThread thread_;
    std::unique_ptr<QObject> context_; // lives on the audio thread
    // Audio thread only.
    QAudioSink* sink_ = nullptr;
    // The sink owns its device and deletes it when the sound server goes away.
    QPointer<QIODevice> device_;
    QTimer* timer_ = nullptr;
    std::vector<char> pending_; // generated, not yet taken by the sink
    bool stalled_ = false;      // the backlog is beyond the sink's buffer
    std::chrono::microseconds buffer_{0};
    // Created on the audio thread before open_ is set; the generator itself is
    // safe to reach from any thread.
    std::unique_ptr<ToneGenerator> generator_;
    std::vector<std::uint8_t> tone_; // empty: the built-in tone
    std::atomic<bool> open_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int> stalls_{0};
    std::atomic<int> longestStall_ms_{0};
};

// The tone resource the program embeds (":/sound/101.wav"), as samples.
std::vector<std::uint8_t> toneResourceSamples();

} // namespace telvane
