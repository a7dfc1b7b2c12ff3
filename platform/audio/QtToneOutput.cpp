#include "platform/audio/QtToneOutput.h"

#include "core/sound/ToneGenerator.h"
#include "core/sound/WavFile.h"
#include "platform/audio/AudioFormat.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

#include <optional>
#include <thread>

namespace telvane {
namespace {

using namespace std::chrono_literals;

// The sink's buffer: small, so a key takes effect soon, and large enough to
// bridge a late tick of the feeding timer. A larger one (300 or 500 ms) does
// not bridge a longer stall of the sound server: through Qt's sink the stream
// then often stayed silent for good after the stall.
constexpr auto kBuffer = 100ms;
constexpr auto kFeedInterval = 5ms;
// Beyond the buffer: a few feeding intervals of room for scheduling.
constexpr auto kLatencyMargin = 4 * kFeedInterval;

// 8-bit mono 11025 Hz when the device takes it, else what it prefers.
QAudioFormat toneFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(11025);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::UInt8);
    return device.isFormatSupported(format) ? format : device.preferredFormat();
}

} // namespace

std::vector<std::uint8_t> toneResourceSamples() {
    QFile file(QStringLiteral(":/sound/101.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return parseWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
        .value_or(std::vector<std::uint8_t>{});
}

QtToneOutput::QtToneOutput(std::vector<std::uint8_t> tone) : QtToneOutput() {
    tone_ = std::move(tone);
}

QtToneOutput::QtToneOutput() {
    thread_.setObjectName(QStringLiteral("ToneOutput"));
    context_ = std::make_unique<QObject>();
    context_->moveToThread(&thread_);
    thread_.start(QThread::TimeCriticalPriority);
}

QtToneOutput::~QtToneOutput() {
    QMetaObject::invokeMethod(
        context_.get(), [this] { closeOnAudioThread(); }, Qt::BlockingQueuedConnection);
    // The context's children belong to the audio thread; let it go there.
    QMetaObject::invokeMethod(
        context_.get(), [this] { context_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool QtToneOutput::openOnAudioThread() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    const QAudioFormat format = toneFormat(device);
    const std::optional<OutputFormat> ours = toOutputFormat(format);
    if (!ours)
        return false;
    sink_ = new QAudioSink(device, format, context_.get());
    sink_->setBufferSize(format.bytesForDuration(std::chrono::microseconds(kBuffer).count()));
    device_ = sink_->start();
    if (!device_ || sink_->error() != QAudio::NoError) {
        closeOnAudioThread();
        return false;
    }
    // The generator keeps the sink's buffer full (a sound server starts playing
    // only once it is); an edge must lie beyond all of it when its event comes.
    const std::chrono::microseconds lead(format.durationForBytes(sink_->bufferSize()));
    buffer_ = lead;
    generator_ = std::make_unique<ToneGenerator>(
        *ours, tone_.empty() ? toneResourceSamples() : tone_, lead, lead + kLatencyMargin);
    timer_ = new QTimer(context_.get());
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kFeedInterval);
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] { feed(); });
    timer_->start();
    feed();
    return true;
}

std::int64_t QtToneOutput::playedFrames() const {
    return static_cast<std::int64_t>(static_cast<double>(sink_->processedUSecs()) *
                                     generator_->format().rate_hz / 1e6);
}

// Whether the sink can no longer take the tone: the sound server went away
// (the sink then closed itself and deleted its device) or the stream failed.
// The sink is not written then: a write to a failed stream fails inside Qt in
// a way that leaves its sound server thread locked, and a write to the device
// after the sink deleted it would write to freed memory.
bool QtToneOutput::deviceGone() {
    if (!lost_ && device_ && sink_->state() != QAudio::StoppedState &&
        sink_->error() != QAudio::FatalError && sink_->error() != QAudio::IOError &&
        sink_->bytesFree() >= 0)
        return false;
    if (!lost_)
        timer_->stop();
    lost_ = true;
    generator_->pushKey(false, ToneGenerator::Clock::now());
    return true;
}

void QtToneOutput::feed() {
    if (deviceGone())
        return;
    // Written in step with the steady clock rather than as the sink asks: a
    // sound server asks in uneven chunks and, after running dry, may not ask
    // again until its buffer is full. What the sink does not take now is kept
    // and written first next time; a frame is never dropped, since that would
    // move every later edge.
    if (!pending_.empty()) {
        const qint64 taken = device_->write(pending_.data(), static_cast<qint64>(pending_.size()));
        pending_.erase(pending_.begin(), pending_.begin() + std::max<qint64>(taken, 0));
        noteBacklog();
        if (!pending_.empty())
            return;
    }
    const auto now = ToneGenerator::Clock::now();
    if (generator_->quiet(now))
        generator_->resync(now, playedFrames());
    const std::int64_t frames = generator_->framesDue(now);
    if (frames <= 0)
        return;
    const int bytesPerFrame = generator_->format().bytesPerFrame();
    pending_.resize(static_cast<std::size_t>(frames * bytesPerFrame));
    generator_->generate(pending_.data(), frames);
    if (deviceGone())
        return;
    const qint64 taken = device_->write(pending_.data(), static_cast<qint64>(pending_.size()));
    pending_.erase(pending_.begin(), pending_.begin() + std::max<qint64>(taken, 0));
    noteBacklog();
}

// The generator runs a buffer's length ahead of the clock, so the sink takes
// each piece at once unless the sound server has stopped taking data (its main
// thread stalls while it loads a module, as when a sound input appears). A
// backlog beyond the buffer means the server has played all it held: the
// output falls silent in the middle of whatever sounds, and what follows comes
// late. Counted once per stall.
void QtToneOutput::noteBacklog() {
    const int bytesPerFrame = generator_->format().bytesPerFrame();
    const auto backlog = std::chrono::microseconds(
        static_cast<std::int64_t>(pending_.size() / static_cast<std::size_t>(bytesPerFrame)) *
        1000000 / generator_->format().rate_hz);
    const auto beyond = backlog - buffer_;
    if (beyond > kLatencyMargin) {
        if (!stalled_)
            ++stalls_;
        stalled_ = true;
        const int ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(beyond).count());
        if (ms > longestStall_ms_)
            longestStall_ms_ = ms;
    } else if (pending_.empty()) {
        stalled_ = false;
    }
}

void QtToneOutput::closeOnAudioThread() {
    delete timer_;
    timer_ = nullptr;
    pending_.clear();
    stalled_ = false;
    if (sink_) {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
    device_ = nullptr;
}

bool QtToneOutput::waitUntilSteady() {
    constexpr auto kPoll = 20ms;
    constexpr int kWindow = 5; // polls: 100 ms
    std::vector<qint64> played_us;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline) {
        qint64 played = 0;
        bool gone = false;
        QMetaObject::invokeMethod(
            context_.get(),
            [&] {
                gone = deviceGone();
                played = gone ? 0 : sink_->processedUSecs();
            },
            Qt::BlockingQueuedConnection);
        if (gone)
            return false;
        played_us.push_back(played);
        const std::size_t n = played_us.size();
        if (n > kWindow && played_us[n - 1 - kWindow] > 0) {
            const qint64 advanced = played_us[n - 1] - played_us[n - 1 - kWindow];
            const qint64 elapsed = std::chrono::microseconds(kPoll * kWindow).count();
            if (advanced > elapsed * 9 / 10) {
                QMetaObject::invokeMethod(
                    context_.get(),
                    [this] { generator_->resync(ToneGenerator::Clock::now(), playedFrames()); },
                    Qt::BlockingQueuedConnection);
                return true;
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

bool QtToneOutput::prepare() {
    if (open_ && lost_) {
        // The sound server went away since: open anew, maybe on another one.
        cutOff();
    }
    if (open_)
        return true;
    lost_ = false;
    bool opened = false;
    QMetaObject::invokeMethod(
        context_.get(), [&] { opened = openOnAudioThread(); }, Qt::BlockingQueuedConnection);
    // A sound server plays nothing until the sink's buffer has filled once, and
    // a sink woken from idle may stall once more while it settles. Key events
    // before the stream runs steadily would lose their places, so wait until
    // the device has played in step with the clock for a while, then set the
    // generator's clock by the device.
    if (opened && !waitUntilSteady()) {
        QMetaObject::invokeMethod(
            context_.get(), [this] { closeOnAudioThread(); }, Qt::BlockingQueuedConnection);
        opened = false;
    }
    open_ = opened;
    return open_;
}

void QtToneOutput::keyDown() {
    if (open_ || prepare())
        generator_->pushKey(true, ToneGenerator::Clock::now());
}

void QtToneOutput::keyUp() {
    if (open_)
        generator_->pushKey(false, ToneGenerator::Clock::now());
}

void QtToneOutput::keyAt(bool down, Clock::time_point when) {
    // A key up never opens the device: after a cut-off nothing is to sound.
    if (open_ || (down && prepare()))
        generator_->pushKey(down, when);
}

void QtToneOutput::keyUpFrom(Clock::time_point when) {
    if (open_)
        generator_->keyUpFrom(when);
}

void QtToneOutput::cutOff() {
    if (!open_)
        return;
    // Closing the stream drops what the server still holds of it.
    open_ = false;
    QMetaObject::invokeMethod(
        context_.get(), [this] { closeOnAudioThread(); }, Qt::BlockingQueuedConnection);
}

std::chrono::microseconds QtToneOutput::soundDelay() const {
    return open_ ? generator_->latency() : std::chrono::microseconds{};
}

int QtToneOutput::latency_ms() const {
    return open_ ? static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(generator_->latency())
                           .count())
                 : 0;
}

int QtToneOutput::lateEdges() const {
    return open_ ? generator_->lateEdges() : 0;
}

} // namespace telvane
