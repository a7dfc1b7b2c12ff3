/*
 * Moves the settings between their fields and the INI file. load() must come first, since it sets
 * the file that save() writes to and the switch copies that save() compares against. Values pass
 * through as stored, without range checks.
 */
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
    mainSwitch.on = file_.readBool("Switch", "Main", false);
    mainSwitch.table = file_.readString("Switch", "MainTable").value_or(std::string());
    decodeSwitch.on = file_.readBool("Switch", "Decode", false);
    decodeSwitch.table = file_.readString("Switch", "DecodeTable").value_or(std::string());
    // Copied after both switches are read, so that only later changes count as differences.
    loadedMainSwitch_ = mainSwitch;
    loadedDecodeSwitch_ = decodeSwitch;
    inputDevice = file_.readString("Sound", "InputDevice").value_or(std::string());
    filterPitch_hz = file_.readInteger("Sound", "FilterPitch", 0);
}

namespace {

// Writes two keys per switch: "Main" holds the flag and "MainTable" the file name.
bool writeSwitch(IniFile& file, const std::string& key, const TableSwitchSetting& value,
                 TableSwitchSetting& written) {
    if (value == written)
        return true;
    if (!file.writeBool("Switch", key, value.on) ||
        !file.writeString("Switch", key + "Table", value.table))
        return false;
    // Updated only once both writes succeed, so after a failure the next save tries the switch
    // again.
    written = value;
    return true;
}

} // namespace

bool Settings::save() {
    // The chain stops at the first failed write, leaving the later values unwritten.
    return file_.writeInteger("Sound", "PlayLevel", playLevel) &&
           file_.writeBool("Change", "PlayFlg", framePlayback) &&
           file_.writeInteger("Sound", "NoiseLevel", squelchLevel) &&
           file_.writeBool("Sound", "FilterDetector", useFilterDetector) &&
           file_.writeInteger("Sound", "FilterPitch", filterPitch_hz) &&
           file_.writeString("Sound", "InputDevice", inputDevice) &&
           file_.writeBool("Keyer", "USBIF4CW", useKeyer) &&
           writeSwitch(file_, "Main", mainSwitch, loadedMainSwitch_) &&
           writeSwitch(file_, "Decode", decodeSwitch, loadedDecodeSwitch_);
}

// A stored 0 gives 1 and 12 gives 10; the setting itself keeps its value.
std::int32_t clampPlayLevel(std::int32_t level) {
    return std::clamp(level, 1, 10);
}

} // namespace telvane
