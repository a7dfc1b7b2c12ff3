#include "platform/keying/KeyingOutputs.h"

#include "core/sound/ToneResource.h"
#include "core/sound/WavFile.h"
#include "platform/usbkeyer/KeyerLibrary.h"

namespace telvane {

void ToneKeyingOutput::keyDown() {
    if (!silent_)
        tone_.keyDown();
}

void ToneKeyingOutput::keyAt(bool down, std::chrono::steady_clock::time_point when) {
    if (!down || !silent_)
        tone_.keyAt(down, when);
}

long long ToneKeyingOutput::longestMark_us() const {
    // The tone falls over its last 60 samples.
    return static_cast<long long>(kToneSampleCount - 60) * 1000000 / kSampleRate_hz;
}

std::string ToneKeyingOutput::afterText() {
    const int stalls = tone_.stalls();
    if (stalls == stalls_)
        return {};
    const int more = stalls - stalls_;
    stalls_ = stalls;
    return "the sound server ran dry " + std::to_string(more) + (more == 1 ? " time" : " times") +
           " during the text: a busy machine moved or broke some elements";
}

SerialKeyingOutput::~SerialKeyingOutput() {
    if (!open_)
        return;
    keyer_.close();
    keyer_.unload();
}

bool SerialKeyingOutput::open(std::string& why) {
    if (open_)
        return true;
    if (!keyer_.load()) {
        why = std::string(kKeyerLoadError) + " " + keyer_.failure().toStdString();
        return false;
    }
    if (keyer_.open(0) != 0) {
        why = std::string(kKeyerInitError) + " " + keyer_.failure().toStdString();
        keyer_.close();
        keyer_.unload();
        return false;
    }
    open_ = true;
    return true;
}

void SerialKeyingOutput::keyDown() {
    if (open_)
        keyer_.writeData(0, kKeyDownData);
}

void SerialKeyingOutput::keyUp() {
    if (!open_)
        return;
    // As in a playback: a close releases the key, the open arms it again.
    keyer_.close();
    keyer_.open(0);
}

} // namespace telvane
