#pragma once
// Samples from the default input device through Qt Multimedia. The source
// lives on a thread of its own, so a main thread blocked in a playback wait
// loses nothing; what the device gives is converted to the capture format.

#include "platform/audio/WaveIn.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

class QAudioSource;

namespace telvane {

class QtCaptureBackend : public CaptureBackend {
public:
    QtCaptureBackend();
    ~QtCaptureBackend() override;

    bool open(Deliver deliver) override;
    void settle() override;
    void start() override;
    void stop() override;
    void close() override;
    void drain() override;

private:
    class Sink;
    void onAudioThread(const std::function<void()>& work);

    QThread thread_;
    std::unique_ptr<QObject> context_; // lives on the audio thread
    QAudioSource* source_ = nullptr;   // audio thread only
    Sink* sink_ = nullptr;
    Deliver deliver_;
    bool opened_ = false;
    bool started_ = false;
    std::atomic<std::size_t> delivered_{0}; // samples since the start
    std::chrono::milliseconds latency_{0};
};

} // namespace telvane
