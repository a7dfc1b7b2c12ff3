/*
 * Plays the key tone from a sink that lives on its own time-critical thread. Opening and closing
 * are run there by blocking calls through context_, while key edges are pushed to the stream from
 * the caller's thread. Prepare must have succeeded before the stream may be used, which is what
 * open_ records; KeyDown calls it when needed.
 */
#include "QtToneOutput.h"

#include "ToneStream.h"
#include "WavFile.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>

namespace telvane {
namespace {

// Small enough that the tone starts soon after the key, large enough that a
// busy machine does not run the sink dry.
constexpr int kBuffer_ms = 30;
// Beyond the buffer: one pull period of the sink and some room for scheduling.
constexpr int kLatencyMargin_ms = 50;

QAudioFormat ToneFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(11025);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::UInt8);
    // The fallback may differ in rate, channels and sample type, so the stream is built from the
    // format returned here.
    return device.isFormatSupported(format) ? format : device.preferredFormat();
}

} // namespace

std::vector<std::uint8_t> ToneResourceSamples() {
    QFile file(QStringLiteral(":/sound/101.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A missing or unreadable resource gives an empty list, not an error.
    return ParseWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
        .value_or(std::vector<std::uint8_t>{});
}

QtToneOutput::QtToneOutput() {
    thread_.setObjectName(QStringLiteral("ToneOutput"));
    context_ = std::make_unique<QObject>();
    // Functions invoked with this object as context run on the thread it lives on. It has no
    // parent, since an object with one cannot be moved.
    context_->moveToThread(&thread_);
    thread_.start(QThread::TimeCriticalPriority);
}

QtToneOutput::~QtToneOutput() {
    // The sink and stream must be deleted on their own thread while its event loop still runs, so
    // this precedes quit(). The call blocks, so destroying the output from the audio thread itself
    // would deadlock.
    QMetaObject::invokeMethod(
        context_.get(), [this] { CloseOnAudioThread(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool QtToneOutput::OpenOnAudioThread() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    const QAudioFormat format = ToneFormat(device);
    sink_ = new QAudioSink(device, format, context_.get());
    stream_ = new ToneStream(format, ToneResourceSamples(), context_.get());
    stream_->open(QIODevice::ReadOnly);
    // Must be set before start() to take effect. The duration is in microseconds: 30 ms at 11025
    // Hz, mono, 8 bits, is 330 bytes.
    sink_->setBufferSize(format.bytesForDuration(kBuffer_ms * 1000));
    sink_->start(stream_);
    if (sink_->error() != QAudio::NoError) {
        CloseOnAudioThread();
        return false;
    }
    // The sink may have chosen another size than requested, so the real one is read back. For 330
    // bytes it gives 29 ms after truncation, and a latency of 79 ms with the margin.
    const int buffer_ms = static_cast<int>(format.durationForBytes(sink_->bufferSize()) / 1000);
    stream_->setLatency(std::chrono::milliseconds(buffer_ms + kLatencyMargin_ms));
    return true;
}

void QtToneOutput::CloseOnAudioThread() {
    // The sink goes first because it pulls from the stream.
    if (sink_) {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
    delete stream_;
    stream_ = nullptr;
}

bool QtToneOutput::Prepare() {
    if (open_)
        return true;
    bool opened = false;
    QMetaObject::invokeMethod(
        context_.get(), [&] { opened = OpenOnAudioThread(); }, Qt::BlockingQueuedConnection);
    // The stream sets its clock at the first pull; key events before it would
    // have no place yet.
    if (opened && !stream_->waitUntilRunning(std::chrono::seconds(2))) {
        // The half-opened output is torn down, so a later Prepare starts afresh.
        QMetaObject::invokeMethod(
            context_.get(), [this] { CloseOnAudioThread(); }, Qt::BlockingQueuedConnection);
        opened = false;
    }
    open_ = opened;
    return open_;
}

void QtToneOutput::KeyDown() {
    // The first key may wait here for the device to open. If that fails the key is dropped, and
    // the next one tries again.
    if (open_ || Prepare())
        stream_->pushKey(true);
}

void QtToneOutput::KeyUp() {
    // Does not open the output, as a release without a tone has nothing to end.
    if (open_)
        stream_->pushKey(false);
}

int QtToneOutput::latency_ms() const {
    return open_ ? static_cast<int>(stream_->latency().count()) : 0;
}

int QtToneOutput::lateEdges() const {
    return open_ ? stream_->lateEdges() : 0;
}

} // namespace telvane
