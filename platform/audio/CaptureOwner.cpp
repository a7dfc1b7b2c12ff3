#include "platform/audio/CaptureOwner.h"

#include "core/seams/Messages.h"

namespace telvane {

bool CaptureOwner::acquire(CaptureFeature feature) {
    if (holder_ != CaptureFeature::None && holder_ != feature) {
        showMessage("サウンド入力は他の機能で使用中です！", kAppCaption, MessageIcon::Warning);
        return false;
    }
    holder_ = feature;
    return true;
}

void CaptureOwner::release(CaptureFeature feature) {
    if (holder_ == feature)
        holder_ = CaptureFeature::None;
}

} // namespace telvane
