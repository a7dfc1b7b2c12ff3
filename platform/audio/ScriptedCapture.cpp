/*
 * Plays fed samples into the capture path in place of a real device. The script is shared by its
 * installer, the factory and the backends made from it, so its settings, counters and pending
 * samples outlast a single backend. Delivery needs both a start and the callback from open.
 */
#include "platform/audio/ScriptedCapture.h"

#include "platform/audio/CaptureOwner.h"

#include <algorithm>

namespace telvane {

void CaptureScript::feed(const std::vector<std::uint8_t>& samples) {
    if (asConsumed) {
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        pump();
    } else if (running && deliver_) {
        deliver_(samples.data(), samples.size());
    }
}

// Erases just what the buffers took, so the rest waits for the next one: with 1000 pending and
// room for 200, 800 stay.
void CaptureScript::pump() {
    if (!running || !deliver_ || pending_.empty())
        return;
    const std::size_t taken = deliver_(pending_.data(), pending_.size());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
}

std::shared_ptr<CaptureScript> CaptureScript::install(CaptureOwner& owner) {
    auto script = std::make_shared<CaptureScript>();
    owner.device().setBackendFactory([script](const std::string& device) {
        return std::make_unique<ScriptedCapture>(script, device);
    });
    owner.device().setDeviceLister([script] { return script->devices; });
    return script;
}

void CaptureScript::uninstall(CaptureOwner& owner) {
    owner.device().setBackendFactory(nullptr);
    owner.device().setDeviceLister(nullptr);
}

bool ScriptedCapture::open(Deliver deliver) {
    if (script_->failOpen)
        return false;
    const auto listed = [this](const CaptureDeviceInfo& d) { return d.name == device_; };
    // An empty name means the default device and skips the lookup, so the fallback in WaveIn::open
    // can succeed after a named device was refused.
    if (!device_.empty() && std::none_of(script_->devices.begin(), script_->devices.end(), listed))
        return false; // gone
    script_->openedDevice = device_;
    ++script_->opens;
    script_->deliver_ = std::move(deliver);
    return true;
}

void ScriptedCapture::start() {
    script_->running = true;
    script_->pump();
}

void ScriptedCapture::stop() {
    script_->running = false;
}

void ScriptedCapture::close() {
    script_->running = false;
    script_->deliver_ = nullptr;
}

void ScriptedCapture::bufferQueued() {
    script_->pump();
}

} // namespace telvane
