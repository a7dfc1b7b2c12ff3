#include "platform/audio/PulseToneOutput.h"

#include "core/sound/ToneGenerator.h"
#include "core/sound/WavFile.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/QtToneOutput.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace telvane {
namespace {

using namespace std::chrono_literals;
using Depth = ToneOutput::Depth;

// Live: short, so a key takes effect soon, and long enough to bridge a late
// tick. Planned: long enough to bridge the stalls of a sound server on a busy
// machine (up to a few hundred milliseconds), short enough that a playback
// starts without a noticeable wait.
constexpr auto kLiveLead = 100ms;
constexpr auto kPlannedLead = 400ms;
constexpr auto kFeedInterval = 5ms;
// Beyond the lead: a few feeding intervals of room for scheduling.
constexpr auto kLatencyMargin = 4 * kFeedInterval;
constexpr OutputFormat kFormat{kSampleRate_hz, 1, OutputFormat::Sample::UInt8};

std::chrono::microseconds leadOf(Depth depth) {
    return depth == Depth::Planned ? kPlannedLead : kLiveLead;
}

std::uint32_t bytesIn(std::chrono::microseconds duration) {
    return static_cast<std::uint32_t>(duration.count() * kSampleRate_hz / 1000000 *
                                      kFormat.bytesPerFrame());
}

pa_buffer_attr attributesFor(Depth depth) {
    pa_buffer_attr attributes{};
    attributes.maxlength = bytesIn(2 * kPlannedLead);
    attributes.tlength = bytesIn(leadOf(depth));
    // Plays from the first sample on and never stops to refill: after the
    // server ran dry, what comes next sounds at its own place.
    attributes.prebuf = 0;
    attributes.minreq = bytesIn(2 * kFeedInterval);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    return attributes;
}

pa_usec_t feedInterval_us() {
    return static_cast<pa_usec_t>(std::chrono::microseconds(kFeedInterval).count());
}

} // namespace

PulseToneOutput::PulseToneOutput() = default;

PulseToneOutput::PulseToneOutput(std::vector<std::uint8_t> tone) : tone_(std::move(tone)) {}

PulseToneOutput::~PulseToneOutput() {
    close();
}

bool PulseToneOutput::serverAnswers() {
    Connection server;
    const bool answers = server.connect();
    if (answers)
        pa_threaded_mainloop_unlock(server.loop);
    server.end();
    return answers;
}

std::int64_t PulseToneOutput::playedFrames() const {
    pa_usec_t played_us = 0;
    if (!stream_ || pa_stream_get_time(stream_, &played_us) < 0)
        return -1;
    return static_cast<std::int64_t>(static_cast<double>(played_us) * kSampleRate_hz / 1e6);
}

void PulseToneOutput::onTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                             void* self) {
    auto& output = *static_cast<PulseToneOutput*>(self);
    output.feed();
    pa_context_rttime_restart(output.context_, event, pa_rtclock_now() + feedInterval_us());
}

bool PulseToneOutput::applyDepth(Clock::time_point now) {
    const Depth wanted = wanted_;
    if (wanted == depth_)
        return true;
    const std::int64_t played = playedFrames();
    if (played < 0 ||
        !generator_->changeLead(leadOf(wanted), leadOf(wanted) + kLatencyMargin, now, played))
        return false;
    const pa_buffer_attr attributes = attributesFor(wanted);
    if (pa_operation* operation = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr))
        pa_operation_unref(operation);
    depth_ = wanted;
    return true;
}

// Written in step with the steady clock, a lead ahead of it, rather than as the
// server asks: the generator places each edge by the clock.
void PulseToneOutput::feed() {
    if (lost_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return;
    const auto now = Clock::now();
    applyDepth(now);
    if (generator_->quiet(now))
        generator_->resync(now, std::max<std::int64_t>(playedFrames(), 0));
    const std::int64_t frames = generator_->framesDue(now);
    if (frames <= 0)
        return;
    block_.resize(static_cast<std::size_t>(frames * kFormat.bytesPerFrame()));
    generator_->generate(block_.data(), frames);
    pa_stream_write(stream_, block_.data(), block_.size(), nullptr, 0, PA_SEEK_RELATIVE);
}

bool PulseToneOutput::open() {
    Connection server;
    if (!server.connect())
        return false;
    loop_ = server.loop;
    context_ = server.context;
    pa_context_set_state_callback(
        context_,
        [](pa_context* context, void* self) {
            auto& output = *static_cast<PulseToneOutput*>(self);
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
                output.lost_ = true;
            signalLoop(output.loop_);
        },
        this);
    // The loop thread feeds the stream: at a real-time priority, where the
    // system allows it, a busy machine does not starve it.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(loop_),
        [](pa_mainloop_api*, void* flag) {
            sched_param parameter{};
            parameter.sched_priority = 15;
            *static_cast<std::atomic<bool>*>(flag) =
                pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
        },
        &realTime_);
    const pa_sample_spec format{PA_SAMPLE_U8, kSampleRate_hz, 1};
    stream_ = pa_stream_new(context_, "Telvane", &format, nullptr);
    bool ready = false;
    if (stream_) {
        pa_stream_set_state_callback(
            stream_,
            [](pa_stream* stream, void* self) {
                auto& output = *static_cast<PulseToneOutput*>(self);
                const pa_stream_state_t state = pa_stream_get_state(stream);
                if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                    output.lost_ = true;
                signalLoop(output.loop_);
            },
            this);
        // The server had nothing of the stream to play while a text sounded:
        // the output fell silent where it should have sounded, or an edge was
        // lost. (Between texts, as when the depth changes, nothing is lost.)
        pa_stream_set_underflow_callback(
            stream_,
            [](pa_stream*, void* self) {
                auto& output = *static_cast<PulseToneOutput*>(self);
                if (output.steady_ && !output.generator_->idle())
                    ++output.stalls_;
            },
            this);
        depth_ = wanted_.load();
        const ToneGenerator::Clock::duration lead = leadOf(depth_);
        generator_ = std::make_unique<ToneGenerator>(
            kFormat, tone_.empty() ? toneResourceSamples() : tone_,
            std::chrono::duration_cast<std::chrono::microseconds>(lead),
            std::chrono::duration_cast<std::chrono::microseconds>(lead + kLatencyMargin));
        const pa_buffer_attr attributes = attributesFor(depth_);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        ready = pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr,
                                           nullptr) == 0 &&
                waitUntilReady(loop_, stream_);
    }
    if (ready) {
        feed();
        tick_ = pa_context_rttime_new(context_, pa_rtclock_now() + feedInterval_us(), onTick, this);
    }
    pa_threaded_mainloop_unlock(loop_);
    return ready && waitUntilSteady();
}

// The server plays from the first sample, but its clock may stall once more
// while the stream settles. Key events before it runs steadily would lose their
// places, so wait until it has played in step with the clock for a while, then
// set the generator's clock by it.
bool PulseToneOutput::waitUntilSteady() {
    constexpr auto kPoll = 20ms;
    constexpr std::size_t kWindow = 5; // polls: 100 ms
    std::vector<std::int64_t> played;
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline && !lost_) {
        pa_threaded_mainloop_lock(loop_);
        played.push_back(playedFrames());
        pa_threaded_mainloop_unlock(loop_);
        const std::size_t n = played.size();
        if (n > kWindow && played[n - 1 - kWindow] > 0) {
            const std::int64_t advanced = played[n - 1] - played[n - 1 - kWindow];
            const std::int64_t elapsed = kSampleRate_hz * kWindow * kPoll.count() / 1000;
            if (advanced > elapsed * 9 / 10) {
                pa_threaded_mainloop_lock(loop_);
                generator_->resync(Clock::now(), playedFrames());
                steady_ = true;
                pa_threaded_mainloop_unlock(loop_);
                return true;
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

void PulseToneOutput::close() {
    open_ = false;
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    steady_ = false;
    if (tick_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(tick_);
        tick_ = nullptr;
    }
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        // What the server still holds of the stream goes with it.
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_threaded_mainloop_unlock(loop_);
    Connection server{loop_, context_};
    server.end();
    loop_ = nullptr;
    context_ = nullptr;
}

bool PulseToneOutput::prepareLocked() {
    if (open_ && lost_)
        close(); // the sound server went away since: open anew, maybe on another one
    if (open_)
        return true;
    close();
    lost_ = false;
    open_ = open();
    if (!open_)
        close();
    return open_;
}

bool PulseToneOutput::prepare() {
    std::lock_guard guard(openMutex_);
    return prepareLocked();
}

void PulseToneOutput::push(bool down, Clock::time_point when) {
    // The depth changes at once when nothing sounds, so the first key of a
    // text already has the text's depth. The clocks are set from the key's
    // time when that has passed (the caller's thread was held up on its way
    // here), so the key still lands beyond what has been generated.
    if (wanted_ != depth_) {
        pa_threaded_mainloop_lock(loop_);
        applyDepth(std::min(Clock::now(), when));
        pa_threaded_mainloop_unlock(loop_);
    }
    generator_->pushKey(down, when);
}

void PulseToneOutput::keyDown() {
    wanted_ = Depth::Live;
    std::lock_guard guard(openMutex_);
    if (open_ || prepareLocked())
        push(true, Clock::now());
}

void PulseToneOutput::keyUp() {
    wanted_ = Depth::Live;
    std::lock_guard guard(openMutex_);
    if (open_)
        push(false, Clock::now());
}

void PulseToneOutput::keyAt(bool down, Clock::time_point when) {
    std::lock_guard guard(openMutex_);
    // A key up never opens the device: after a cut-off nothing is to sound.
    if (open_ || (down && prepareLocked()))
        push(down, when);
}

void PulseToneOutput::keyUpFrom(Clock::time_point when) {
    std::lock_guard guard(openMutex_);
    if (!open_)
        return;
    // An abort of a long stream: what the server holds is dropped with the
    // stream, so the tone stops now rather than a stream's length later. The
    // next key opens it again.
    if (depth_ == Depth::Planned && when <= Clock::now() + kLatencyMargin) {
        close();
        return;
    }
    generator_->keyUpFrom(when);
}

void PulseToneOutput::cutOff() {
    std::lock_guard guard(openMutex_);
    close();
}

std::chrono::microseconds PulseToneOutput::soundDelay() const {
    return open_ ? generator_->latency() : std::chrono::microseconds{};
}

int PulseToneOutput::latency_ms() const {
    return open_ ? static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(generator_->latency())
                           .count())
                 : 0;
}

int PulseToneOutput::lateEdges() const {
    return open_ ? generator_->lateEdges() : 0;
}

std::unique_ptr<ToneOutput> makeToneOutput(std::vector<std::uint8_t> tone) {
    if (PulseToneOutput::serverAnswers())
        return std::make_unique<PulseToneOutput>(std::move(tone));
    if (tone.empty())
        return std::make_unique<QtToneOutput>();
    return std::make_unique<QtToneOutput>(std::move(tone));
}

} // namespace telvane
