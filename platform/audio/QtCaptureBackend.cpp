/*
 * Captures from the default input with a Qt audio source that lives on a worker thread with its
 * own event loop. Public calls that touch the Qt objects hop onto that thread and wait, because
 * such objects must be used and destroyed where they live. Once started, the source writes raw
 * device bytes to a sink, which converts them and passes them to the callback given to open.
 * Settling starts the source early and watches a running sample count until the flow is even.
 */
#include "platform/audio/QtCaptureBackend.h"

#include "core/sound/CaptureConverter.h"
#include "core/sound/WavFile.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/SteadyCapture.h"

#include <optional>
#include <thread>

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

namespace telvane {

// Where the source writes: converts and hands the samples on.
class QtCaptureBackend::Sink : public QIODevice {
public:
    Sink(OutputFormat format, Deliver deliver) : converter_(format), deliver_(std::move(deliver)) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        converted_.clear();
        converter_.convert(data, static_cast<std::size_t>(size), converted_);
        if (!converted_.empty())
            deliver_(converted_.data(), converted_.size());
        // Reports the whole block as written even when deliver_ took fewer samples, so Qt sees no
        // short write.
        return size;
    }

private:
    CaptureConverter converter_;
    Deliver deliver_;
    std::vector<std::uint8_t> converted_;
};

QtCaptureBackend::QtCaptureBackend() {
    thread_.setObjectName(QStringLiteral("WaveIn"));
    context_ = std::make_unique<QObject>();
    context_->moveToThread(&thread_);
    thread_.start(QThread::TimeCriticalPriority);
}

QtCaptureBackend::~QtCaptureBackend() {
    close();
    // The context must die on its own thread while the event loop still runs; after quit this
    // blocking call would wait forever.
    onAudioThread([this] { context_.reset(); });
    thread_.quit();
    thread_.wait();
}

// Waits until the work has finished, so it may use the caller's locals. A call from the audio
// thread itself would deadlock.
void QtCaptureBackend::onAudioThread(const std::function<void()>& work) {
    QMetaObject::invokeMethod(context_.get(), work, Qt::BlockingQueuedConnection);
}

bool QtCaptureBackend::open(Deliver deliver) {
    deliver_ = std::move(deliver);
    onAudioThread([this] {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(kSampleRate_hz);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::UInt8);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        const std::optional<OutputFormat> ours = toOutputFormat(format);
        if (!ours)
            return;
        source_ = new QAudioSource(device, format, context_.get());
        // The duration is in microseconds: 100 ms, or 1102 bytes at 11025 Hz in 8-bit mono. The
        // latency comes from the size the source reports back, which may differ from the request.
        source_->setBufferSize(format.bytesForDuration(100000));
        latency_ = std::chrono::milliseconds(format.durationForBytes(source_->bufferSize()) / 1000);
        sink_ = new Sink(*ours, [this](const std::uint8_t* samples, std::size_t count) {
            delivered_ += count;
            return deliver_(samples, count);
        });
        sink_->setParent(context_.get());
        sink_->open(QIODevice::WriteOnly);
        opened_ = true;
    });
    return opened_;
}

void QtCaptureBackend::start() {
    if (started_)
        return;
    started_ = true;
    onAudioThread([this] {
        if (source_)
            source_->start(sink_);
    });
}

void QtCaptureBackend::settle() {
    // Zeroed first so that an earlier count cannot pass for new flow. A later start() finds
    // started_ set and leaves the running source alone.
    delivered_ = 0;
    start();
    // A sound server takes a moment to start a capture and delivers unevenly
    // at first. Wait until the samples come in step with the clock; the
    // buffers take them from then on, so a recording starts with the playback.
    using namespace std::chrono_literals;
    waitUntilSteady(delivered_, 300ms, 90, [this] { return source_ != nullptr; });
}

void QtCaptureBackend::drain() {
    // What the device heard up to now is still on its way through its buffer.
    if (source_)
        std::this_thread::sleep_for(latency_ + std::chrono::milliseconds(300));
}

void QtCaptureBackend::stop() {
    started_ = false;
    onAudioThread([this] {
        if (source_)
            source_->stop();
    });
}

void QtCaptureBackend::close() {
    onAudioThread([this] {
        // The source goes first because it writes into the sink.
        delete source_;
        source_ = nullptr;
        delete sink_;
        sink_ = nullptr;
        opened_ = false;
        started_ = false;
    });
}

} // namespace telvane
