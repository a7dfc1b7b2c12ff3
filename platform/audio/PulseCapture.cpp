/*
 * Records unsigned 8-bit mono sound from a PulseAudio source and hands it on from the connection's
 * loop thread. Once open succeeds the stream runs and its bytes are counted, but they reach the
 * callback only between start and stop; settle can thus watch the flow before anything is
 * delivered. The flag and the counter are atomic because the caller and the loop thread share them
 * without the lock. The device list uses a short-lived connection of its own.
 */
#include "platform/audio/PulseCapture.h"

#include "core/sound/WavFile.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/SteadyCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <thread>

namespace telvane {
namespace {

using namespace std::chrono_literals;

// A sample is one byte, so the rate is also the bytes per second: at 11025, a 20 ms fragment is
// 220 bytes, rounded down.
constexpr std::uint32_t kRate = kSampleRate_hz;
// Small pieces, so a buffer of the meter fills without delay.
constexpr std::uint32_t kFragment = kRate * 20 / 1000;

} // namespace

std::vector<CaptureDeviceInfo> listPulseCaptureDevices() {
    Connection server;
    if (!server.connect())
        return {};
    // Lives on this stack frame while the callbacks write to it through a pointer, so each request
    // must be waited for with finish before the function returns.
    struct Found {
        pa_threaded_mainloop* loop;
        std::string defaultName;
        std::vector<CaptureDeviceInfo> devices;
    } found{server.loop, {}, {}};
    finish(server.loop, pa_context_get_server_info(
                            server.context,
                            [](pa_context*, const pa_server_info* info, void* f) {
                                auto& found = *static_cast<Found*>(f);
                                if (info && info->default_source_name)
                                    found.defaultName = info->default_source_name;
                                signalLoop(found.loop);
                            },
                            &found));
    finish(server.loop,
           pa_context_get_source_info_list(
               server.context,
               [](pa_context*, const pa_source_info* info, int last, void* f) {
                   auto& found = *static_cast<Found*>(f);
                   // `last` is 0 for each source and nonzero, without info, for the closing call
                   // or an error.
                   if (last == 0 && info)
                       found.devices.push_back({info->name ? info->name : "",
                                                info->description ? info->description : "",
                                                info->monitor_of_sink != PA_INVALID_INDEX, false});
                   signalLoop(found.loop);
               },
               &found));
    // Unlocked first, because stopping the loop joins its thread, which needs the lock to finish.
    pa_threaded_mainloop_unlock(server.loop);
    server.end();
    for (CaptureDeviceInfo& device : found.devices)
        device.isDefault = device.name == found.defaultName;
    // Stable, so the sources after the default keep the server's order.
    std::stable_partition(found.devices.begin(), found.devices.end(),
                          [](const CaptureDeviceInfo& device) { return device.isDefault; });
    return found.devices;
}

PulseCaptureBackend::PulseCaptureBackend(std::string source) : source_(std::move(source)) {}

PulseCaptureBackend::~PulseCaptureBackend() {
    close();
}

void PulseCaptureBackend::onRead(pa_stream* stream, std::size_t, void* self) {
    auto& backend = *static_cast<PulseCaptureBackend*>(self);
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
        // An empty buffer holds no fragment, and pa_stream_drop may not be called without one.
        if (bytes == 0)
            break;
        backend.received_ += bytes;
        if (backend.delivering_ && backend.deliver_) {
            // Filling a hole at its full length, with the midpoint of unsigned 8-bit sound, keeps
            // later samples at their time.
            if (data) {
                backend.deliver_(static_cast<const std::uint8_t*>(data), bytes);
            } else {
                // A hole: what the server lost, heard as silence in its place.
                const std::vector<std::uint8_t> silence(bytes, 128);
                backend.deliver_(silence.data(), silence.size());
            }
        }
        // Dropped even while not delivering; otherwise old sound would pile up and come out after
        // start.
        pa_stream_drop(stream);
    }
}

bool PulseCaptureBackend::open(Deliver deliver) {
    close();
    deliver_ = std::move(deliver);
    Connection server;
    if (!server.connect())
        return false;
    // Connection has no destructor, so these copies take over the loop and context, and close must
    // end them.
    loop_ = server.loop;
    context_ = server.context;
    const pa_sample_spec format{PA_SAMPLE_U8, kRate, 1};
    stream_ = pa_stream_new(context_, "Telvane", &format, nullptr);
    bool ready = false;
    if (stream_) {
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); },
            loop_);
        pa_stream_set_read_callback(stream_, onRead, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = kFragment;
        ready = pa_stream_connect_record(stream_, source_.empty() ? nullptr : source_.c_str(),
                                         &attributes, PA_STREAM_ADJUST_LATENCY) == 0 &&
                waitUntilReady(loop_, stream_);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ready)
        close();
    return ready;
}

void PulseCaptureBackend::settle() {
    // The server delivers from the open on; wait until it does so in step
    // with the clock, as the buffers take the samples from then on.
    waitUntilSteady(received_, 200ms, 80, [this] { return stream_ != nullptr; });
}

void PulseCaptureBackend::start() {
    delivering_ = true;
}

// The stream stays connected and onRead goes on discarding, so a later start needs no new open.
void PulseCaptureBackend::stop() {
    delivering_ = false;
}

// Must come before stop, since onRead delivers only while the flag is set; the wait spans five 20
// ms fragments.
void PulseCaptureBackend::drain() {
    // What the source heard until now comes within a few fragments.
    std::this_thread::sleep_for(100ms);
}

void PulseCaptureBackend::close() {
    delivering_ = false;
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        // Cleared under the lock, so the loop thread can't call back into this object once it is
        // being torn down.
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    // Rebuilt from the members to share the teardown; end clears only this copy's pointers, hence
    // the resets below.
    Connection server{loop_, context_};
    server.end();
    loop_ = nullptr;
    context_ = nullptr;
}

} // namespace telvane
