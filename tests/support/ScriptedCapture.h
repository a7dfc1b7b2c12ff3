#pragma once
// A wave-input backend that delivers samples given to it instead of a sound
// card's: the samples of a byte array or a WAV file, either when told to
// (feed) or as fast as queued buffers take them.

#include "platform/audio/WaveIn.h"

#include <memory>
#include <string>
#include <vector>

namespace telvane {

class CaptureOwner;
class ScriptedCapture;

class CaptureScript {
public:
    // Samples in the capture format, for every device open. With asConsumed,
    // they wait until buffers are queued and the first device open runs;
    // otherwise they arrive at feed, and what no queued buffer takes is lost,
    // as with a sound card.
    void feed(const std::vector<std::uint8_t>& samples);
    // Samples for the device of that name alone (empty: the default one), as
    // they arrive.
    void feedDevice(const std::string& device, const std::vector<std::uint8_t>& samples);
    bool asConsumed = false;
    bool failOpen = false; // as when there is no input device
    bool allowsTwo = true; // a second device may capture beside the first
    // The devices a user may choose; a named device opens only when listed.
    std::vector<CaptureDeviceInfo> devices;
    std::string openedDevice; // the name the latest open asked for

    // What the devices did: opened, started, stopped, closed.
    int opens = 0;
    bool running = false; // any of them
    int runningCount() const;

    // Installs a new script as the backend of the owner's device for its next
    // openings; uninstalling gives those the default input device again.
    static std::shared_ptr<CaptureScript> install(CaptureOwner& owner);
    static void uninstall(CaptureOwner& owner);

private:
    friend class ScriptedCapture;
    void pump();
    void update();
    std::vector<std::uint8_t> pending_;
    std::vector<ScriptedCapture*> open_; // in the order they opened
};

class ScriptedCapture : public CaptureBackend {
public:
    ScriptedCapture(std::shared_ptr<CaptureScript> script, std::string device)
        : script_(std::move(script)), device_(std::move(device)) {}
    ~ScriptedCapture() override { close(); }
    bool open(Deliver deliver) override;
    void start() override;
    void stop() override;
    void close() override;
    void bufferQueued() override;
    bool allowsAnotherCapture() const override { return script_->allowsTwo; }

private:
    friend class CaptureScript;
    std::shared_ptr<CaptureScript> script_;
    std::string device_;
    Deliver deliver_;
    bool running_ = false;
};

} // namespace telvane
