#pragma once
// Only one feature may hold the wave-input device and its buffers at a time:
// the receiver, the level meter or the recorder. A start while another holds
// it is refused with a warning, and the refused feature changes nothing.

namespace telvane {

enum class CaptureFeature { None, Receiver, LevelMeter, Recorder };

// True when the feature now holds the device (or held it already); false after
// the warning "サウンド入力は他の機能で使用中です！".
bool acquireCapture(CaptureFeature feature);
void releaseCapture(CaptureFeature feature);
CaptureFeature captureHolder();

} // namespace telvane
