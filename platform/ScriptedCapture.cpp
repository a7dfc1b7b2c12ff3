/*
 * Plays a script in place of a capture device: fed samples go to the Deliver callback that Open()
 * stores in the shared script. With asConsumed they wait in pending_ and move on at Feed(),
 * Start() and BufferQueued(); otherwise they pass straight through and are dropped when not
 * running.
 */
#include "ScriptedCapture.h"

namespace telvane {

void CaptureScript::Feed(const std::vector<std::uint8_t>& samples) {
    if (asConsumed) {
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        Pump();
    } else if (running && deliver_) {
        deliver_(samples.data(), samples.size());
    }
}

void CaptureScript::Pump() {
    if (!running || !deliver_ || pending_.empty())
        return;
    // Erases just what the receiver took: with 100 bytes pending and 60 taken, the last 40 stay
    // for the next pump.
    const std::size_t taken = deliver_(pending_.data(), pending_.size());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
}

std::shared_ptr<CaptureScript> CaptureScript::Install() {
    auto script = std::make_shared<CaptureScript>();
    SetCaptureBackendFactory([script] { return std::make_unique<ScriptedCapture>(script); });
    return script;
}

void CaptureScript::Uninstall() {
    SetCaptureBackendFactory(nullptr);
}

bool ScriptedCapture::Open(Deliver deliver) {
    if (script_->failOpen)
        return false;
    ++script_->opens;
    script_->deliver_ = std::move(deliver);
    return true;
}

void ScriptedCapture::Start() {
    script_->running = true;
    script_->Pump();
}

void ScriptedCapture::Stop() {
    script_->running = false;
}

void ScriptedCapture::Close() {
    script_->running = false;
    script_->deliver_ = nullptr;
}

void ScriptedCapture::BufferQueued() {
    script_->Pump();
}

} // namespace telvane
