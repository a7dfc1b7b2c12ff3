#pragma once
// The program's one wave-input device, and which feature holds it: only one
// feature may hold the device and its buffers at a time, the receiver, the
// level meter or the recorder. A start while another holds it is refused with
// a warning, and the refused feature changes nothing. The application owns one
// CaptureOwner and hands it to the windows that capture.

#include "platform/audio/WaveIn.h"

namespace telvane {

enum class CaptureFeature { None, Receiver, LevelMeter, Recorder };

class CaptureOwner {
public:
    // True when the feature now holds the device (or held it already); false
    // after the warning "サウンド入力は他の機能で使用中です！".
    bool acquire(CaptureFeature feature);
    void release(CaptureFeature feature);
    CaptureFeature holder() const { return holder_; }

    // Opened by the feature that holds it, and closed again before the release.
    WaveIn& device() { return device_; }

private:
    CaptureFeature holder_ = CaptureFeature::None;
    WaveIn device_;
};

} // namespace telvane
