#pragma once
// Only one feature may hold the wave-input device and its buffers at a time:
// the receiver, the level meter or the recorder. A start while another holds
// it is refused with a warning, and the refused feature changes nothing. The
// application owns one CaptureOwner and hands it to the windows that capture.

namespace telvane {

enum class CaptureFeature { None, Receiver, LevelMeter, Recorder };

class CaptureOwner {
public:
    // True when the feature now holds the device (or held it already); false
    // after the warning "サウンド入力は他の機能で使用中です！".
    bool acquire(CaptureFeature feature);
    void release(CaptureFeature feature);
    CaptureFeature holder() const { return holder_; }

private:
    CaptureFeature holder_ = CaptureFeature::None;
};

} // namespace telvane
