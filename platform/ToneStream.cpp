/*
 * Renders key events into audio frames. pushKey() queues stamped events; the sink's pull in
 * readData() maps each stamp to a frame through an anchor, a pair of clock time and frame number,
 * and switches between tone and silence there. mutex_ guards the queue, the latency and the anchor
 * flag, and readData() holds it for the whole pull, so frameOf() is called with it held.
 */
#include "ToneStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace telvane {
namespace {

constexpr int kToneRate_hz = 11025;
// After this long without a key event the stream takes a fresh reading of its
// clock, so the device's clock cannot drift away from the steady clock.
constexpr auto kReanchorAfter = std::chrono::seconds(1);

} // namespace

ToneStream::ToneStream(const QAudioFormat& format, std::vector<std::uint8_t> tone, QObject* parent)
    : QIODevice(parent), format_(format), tone_(std::move(tone)),
      bytesPerFrame_(format.bytesPerFrame()) {}

void ToneStream::setLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}

std::chrono::milliseconds ToneStream::latency() const {
    std::lock_guard lock(mutex_);
    return latency_;
}

void ToneStream::pushKey(bool down, Clock::time_point when) {
    std::lock_guard lock(mutex_);
    events_.push_back({down, when});
}

bool ToneStream::waitUntilRunning(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // anchored_ drops again after an idle spell, so a call made then waits for the next pull.
    return running_.wait_for(lock, timeout, [this] { return anchored_; });
}

int ToneStream::lateEdges() const {
    std::lock_guard lock(mutex_);
    return lateEdges_;
}

qint64 ToneStream::bytesAvailable() const {
    // A large constant on top of the base count tells the sink that data is there at any time;
    // silence fills the gaps between tones.
    return std::numeric_limits<qint32>::max() + QIODevice::bytesAvailable();
}

std::int64_t ToneStream::frameOf(Clock::time_point when) const {
    const auto sinceAnchor =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when - anchorTime_ + latency_);
    // At 48000 frames/s with 80 ms latency, an event 10 ms after the anchor lands 90 ms on, at
    // anchorFrame_ + 4320.
    return anchorFrame_ +
           static_cast<std::int64_t>(
               std::floor(static_cast<double>(sinceAnchor.count()) * format_.sampleRate() / 1e9));
}

double ToneStream::toneValue() {
    // The tone's position at this frame, at the tone's own rate.
    const double at = static_cast<double>(toneFrame_++) * kToneRate_hz / format_.sampleRate();
    // At 44100 frames/s each frame advances 0.25 sample: frame 5 gives 1.25, a quarter of the way
    // from sample 1 to sample 2. The last sample blends towards 128, the silent level.
    const auto index = static_cast<std::size_t>(at);
    if (index >= tone_.size())
        return 0.0; // a key-down longer than the tone: silence
    const double next = index + 1 < tone_.size() ? tone_[index + 1] : 128.0;
    const double sample = tone_[index] + (next - tone_[index]) * (at - static_cast<double>(index));
    return (sample - 128.0) / 128.0;
}

void ToneStream::writeFrame(char* out, double value) const {
    const int channels = format_.channelCount();
    const int bytes = format_.bytesPerSample();
    for (int c = 0; c < channels; ++c) {
        char* sample = out + c * bytes;
        switch (format_.sampleFormat()) {
        case QAudioFormat::UInt8: {
            // The largest tone value, from sample 255, is 127/128, so this reaches 255 and does
            // not wrap.
            const auto v = static_cast<std::uint8_t>(std::lround(128.0 + value * 128.0));
            std::memcpy(sample, &v, 1);
            break;
        }
        case QAudioFormat::Int16: {
            const auto v = static_cast<std::int16_t>(std::lround(value * 32767.0));
            std::memcpy(sample, &v, 2);
            break;
        }
        case QAudioFormat::Int32: {
            const auto v = static_cast<std::int32_t>(std::lround(value * 2147483647.0));
            std::memcpy(sample, &v, 4);
            break;
        }
        case QAudioFormat::Float: {
            const auto v = static_cast<float>(value);
            std::memcpy(sample, &v, 4);
            break;
        }
        default:
            std::memset(sample, 0, static_cast<std::size_t>(bytes));
        }
    }
}

qint64 ToneStream::readData(char* data, qint64 maxSize) {
    const qint64 frames = maxSize / bytesPerFrame_;
    std::unique_lock lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (!anchored_) {
        anchorTime_ = now;
        anchorFrame_ = position_;
        lastEvent_ = now;
        anchored_ = true;
        running_.notify_all();
    }
    for (qint64 f = 0; f < frames; ++f) {
        const std::int64_t frame = position_ + f;
        // Takes every event due by this frame before writing it, so a late one applies at the
        // first frame of this pull and, of several due together, the last decides the key.
        while (!events_.empty() && frameOf(events_.front().when) <= frame) {
            const KeyEvent event = events_.front();
            events_.pop_front();
            if (frameOf(event.when) < position_)
                ++lateEdges_; // its frame had gone out before the event came
            if (event.down) {
                down_ = true;
                toneFrame_ = 0; // each key down starts the tone from its first sample
            } else {
                down_ = false;
            }
            lastEvent_ = event.when;
        }
        writeFrame(data + f * bytesPerFrame_, down_ ? toneValue() : 0.0);
    }
    position_ += frames;
    // Waits for key up and an empty queue, since a new anchor within a tone would shift its end
    // against its start.
    if (!down_ && events_.empty() && now - lastEvent_ > kReanchorAfter)
        anchored_ = false;
    return frames * bytesPerFrame_;
}

} // namespace telvane
