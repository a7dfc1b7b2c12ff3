#include "Settings.h"

#include <algorithm>

namespace telvane {

void Settings::load(const std::string& folder) {
    file_ = IniFile(folder + "/" + kSettingsFileName);
    playLevel = file_.readInteger("Sound", "PlayLevel", 5);
    framePlayback = file_.readBool("Change", "PlayFlg", false);
    useKeyer = file_.readBool("Keyer", "USBIF4CW", false);
    squelchLevel = file_.readInteger("Sound", "NoiseLevel", 0);
    useFilterDetector = file_.readBool("Sound", "FilterDetector", false);
    filterPitch_hz = file_.readInteger("Sound", "FilterPitch", 0);
}

bool Settings::save() {
    return file_.writeInteger("Sound", "PlayLevel", playLevel) &&
           file_.writeBool("Change", "PlayFlg", framePlayback) &&
           file_.writeInteger("Sound", "NoiseLevel", squelchLevel) &&
           file_.writeBool("Sound", "FilterDetector", useFilterDetector) &&
           file_.writeInteger("Sound", "FilterPitch", filterPitch_hz) &&
           file_.writeBool("Keyer", "USBIF4CW", useKeyer);
}

std::int32_t clampPlayLevel(std::int32_t level) {
    return std::clamp(level, 1, 10);
}

} // namespace telvane
