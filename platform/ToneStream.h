#pragma once
// The sample stream behind the tone output: tone while the key is down, silence
// while it is up, in the output device's format.
//
// A sink pulls its data in periods of several milliseconds, so switching the key
// at the next pull would move each edge by up to a period. Each key event is
// therefore stamped on the steady clock when it happens, and the stream places
// the edge at the frame that corresponds to that time plus a constant latency,
// which keeps tone lengths to the frame.

#include <QAudioFormat>
#include <QIODevice>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace telvane {

class ToneStream : public QIODevice {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // tone: unsigned 8-bit samples at 11025/s, resampled to the format's rate.
    ToneStream(const QAudioFormat& format, std::vector<std::uint8_t> tone,
               QObject* parent = nullptr);

    // The delay from a key event to its edge in the stream; it must exceed the
    // sink's buffer plus one pull period.
    void setLatency(std::chrono::milliseconds latency);
    std::chrono::milliseconds latency() const;

    // Any thread.
    void pushKey(bool down, Clock::time_point when = Clock::now());
    // Blocks until the sink has pulled for the first time (the stream's clock is
    // set then); false on timeout.
    bool waitUntilRunning(std::chrono::milliseconds timeout);
    // Edges that came too late for their place and were put at the next frame.
    int lateEdges() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct KeyEvent {
        bool down;
        Clock::time_point when;
    };
    std::int64_t frameOf(Clock::time_point when) const;
    double toneValue(); // -1 .. 1, advancing the tone position
    void writeFrame(char* out, double value) const;

    QAudioFormat format_;
    std::vector<std::uint8_t> tone_;
    int bytesPerFrame_;

    mutable std::mutex mutex_;
    std::condition_variable running_;
    std::deque<KeyEvent> events_;
    std::chrono::milliseconds latency_{80};
    int lateEdges_ = 0;
    bool anchored_ = false;

    // Audio thread only, after the first pull.
    Clock::time_point anchorTime_;
    std::int64_t anchorFrame_ = 0;
    std::int64_t position_ = 0; // frames produced so far
    bool down_ = false;
    std::int64_t toneFrame_ = 0; // frames since the key went down
    Clock::time_point lastEvent_;
};

} // namespace telvane
