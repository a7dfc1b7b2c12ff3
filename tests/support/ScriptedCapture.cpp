#include "tests/support/ScriptedCapture.h"

#include "platform/audio/CaptureOwner.h"

#include <algorithm>

namespace telvane {

void CaptureScript::feed(const std::vector<std::uint8_t>& samples) {
    if (asConsumed) {
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        pump();
        return;
    }
    for (ScriptedCapture* capture : std::vector(open_))
        if (capture->running_ && capture->deliver_)
            capture->deliver_(samples.data(), samples.size());
}

void CaptureScript::feedDevice(const std::string& device,
                               const std::vector<std::uint8_t>& samples) {
    for (ScriptedCapture* capture : std::vector(open_))
        if (capture->device_ == device && capture->running_ && capture->deliver_)
            capture->deliver_(samples.data(), samples.size());
}

int CaptureScript::runningCount() const {
    return static_cast<int>(std::count_if(open_.begin(), open_.end(),
                                          [](const ScriptedCapture* c) { return c->running_; }));
}

void CaptureScript::update() {
    running = runningCount() > 0;
}

void CaptureScript::pump() {
    if (open_.empty() || pending_.empty())
        return;
    ScriptedCapture& first = *open_.front();
    if (!first.running_ || !first.deliver_)
        return;
    const std::size_t taken = first.deliver_(pending_.data(), pending_.size());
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
    if (!device_.empty() && std::none_of(script_->devices.begin(), script_->devices.end(), listed))
        return false; // gone
    close();
    script_->openedDevice = device_;
    ++script_->opens;
    deliver_ = std::move(deliver);
    script_->open_.push_back(this);
    return true;
}

void ScriptedCapture::start() {
    running_ = true;
    script_->update();
    script_->pump();
}

void ScriptedCapture::stop() {
    running_ = false;
    script_->update();
}

void ScriptedCapture::close() {
    running_ = false;
    deliver_ = nullptr;
    std::erase(script_->open_, this);
    script_->update();
}

void ScriptedCapture::bufferQueued() {
    script_->pump();
}

} // namespace telvane
