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

IniFile& File() {
    static IniFile file{std::string()};
    return file;
}

} // namespace

void LoadSettings(const std::string& folder) {
    File() = IniFile(folder + "/" + kSettingsFileName);
    PlayLevel = File().ReadInteger("Sound", "PlayLevel", 5);
    PlayFlg = File().ReadBool("Change", "PlayFlg", false);
    USBIF4CW = File().ReadBool("Keyer", "USBIF4CW", false);
    NoiseLevel = File().ReadInteger("Sound", "NoiseLevel", 0);
    UseFilterDetector = File().ReadBool("Sound", "FilterDetector", false);
}

bool SaveSettings() {
    return File().WriteInteger("Sound", "PlayLevel", PlayLevel) &&
           File().WriteBool("Change", "PlayFlg", PlayFlg) &&
           File().WriteInteger("Sound", "NoiseLevel", NoiseLevel) &&
           File().WriteBool("Sound", "FilterDetector", UseFilterDetector) &&
           File().WriteBool("Keyer", "USBIF4CW", USBIF4CW);
}

const std::string& SettingsPath() {
    return File().path();
}

std::int32_t ClampPlayLevel(std::int32_t level) {
    return std::clamp(level, 1, 10);
}

} // namespace telvane
