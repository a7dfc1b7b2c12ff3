#include "Settings.h"

#include "IniFile.h"

#include <algorithm>

namespace telvane {

std::int32_t PlayLevel = 0;
bool PlayFlg = false;
bool USBIF4CW = false;
std::int32_t NoiseLevel = 0;
bool UseFilterDetector = false;

namespace {

IniFile& file() {
    static IniFile file{std::string()};
    return file;
}

} // namespace

void loadSettings(const std::string& folder) {
    file() = IniFile(folder + "/" + kSettingsFileName);
    PlayLevel = file().readInteger("Sound", "PlayLevel", 5);
    PlayFlg = file().readBool("Change", "PlayFlg", false);
    USBIF4CW = file().readBool("Keyer", "USBIF4CW", false);
    NoiseLevel = file().readInteger("Sound", "NoiseLevel", 0);
    UseFilterDetector = file().readBool("Sound", "FilterDetector", false);
}

bool saveSettings() {
    return file().writeInteger("Sound", "PlayLevel", PlayLevel) &&
           file().writeBool("Change", "PlayFlg", PlayFlg) &&
           file().writeInteger("Sound", "NoiseLevel", NoiseLevel) &&
           file().writeBool("Sound", "FilterDetector", UseFilterDetector) &&
           file().writeBool("Keyer", "USBIF4CW", USBIF4CW);
}

const std::string& settingsPath() {
    return file().path();
}

std::int32_t clampPlayLevel(std::int32_t level) {
    return std::clamp(level, 1, 10);
}

} // namespace telvane
