#pragma once
// Capture straight from the PulseAudio (or PipeWire) sound server: any source
// it offers, the monitors of its outputs included. Qt Multimedia lists no
// monitor and so cannot capture what a browser plays; this does.

#include "platform/audio/WaveIn.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace telvane {

// Every capture device of the sound server, its default first; none when no
// server answers.
std::vector<CaptureDeviceInfo> listPulseCaptureDevices();

class PulseCaptureBackend : public CaptureBackend {
public:
    // The source by its name; empty: the server's default source.
    explicit PulseCaptureBackend(std::string source);
    ~PulseCaptureBackend() override;
    PulseCaptureBackend(const PulseCaptureBackend&) = delete;
    PulseCaptureBackend& operator=(const PulseCaptureBackend&) = delete;

    // False when no server answers or the source is not there.
    bool open(Deliver deliver) override;
    void settle() override;
    void start() override;
    void stop() override;
    void close() override;
    void drain() override;
    // The server records any number of streams at once.
    bool allowsAnotherCapture() const override { return true; }

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);

    std::string source_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Deliver deliver_;
    std::atomic<bool> delivering_{false};
    std::atomic<std::size_t> received_{0};
};

} // namespace telvane
