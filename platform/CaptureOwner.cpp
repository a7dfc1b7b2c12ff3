/*
 * Tracks one process-wide holder of the sound input: a request is refused with a warning while a
 * different feature holds it, and a release by a feature that is not the holder changes nothing.
 */
#include "CaptureOwner.h"

#include "Messages.h"

namespace telvane {
namespace {
CaptureFeature g_holder = CaptureFeature::None;
}

bool acquireCapture(CaptureFeature feature) {
    if (g_holder != CaptureFeature::None && g_holder != feature) {
        showMessage("サウンド入力は他の機能で使用中です！", kAppCaption, MessageIcon::Warning);
        return false;
    }
    g_holder = feature;
    return true;
}

void releaseCapture(CaptureFeature feature) {
    if (g_holder == feature)
        g_holder = CaptureFeature::None;
}

CaptureFeature captureHolder() {
    return g_holder;
}

} // namespace telvane
