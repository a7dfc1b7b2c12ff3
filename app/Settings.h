#pragma once
// The values that survive between runs, kept in TLV.INI of the working folder.
// The application owns one Settings, loads it at start, hands it by reference
// to the windows that show or change a value, and saves it at the close.

#include "IniFile.h"

#include <cstdint>
#include <string>

namespace telvane {

inline constexpr char kSettingsFileName[] = "TLV.INI";

// Going over to a second table on its start sign and back on its end sign (a
// Japanese contact: Wabun on ホレ, Latin again on ラタ).
struct TableSwitchSetting {
    bool on = false;
    std::string table; // the bare file name ("JAPANESE.CWD"); empty: the default
    bool operator==(const TableSwitchSetting&) const = default;
};

struct Settings {
    std::int32_t playLevel = 5;      // speed 1 (slowest) to 10
    bool framePlayback = false;      // frame the playback with the start and end signs
    bool useKeyer = false;           // key the USB interface instead of the tone
    std::int32_t squelchLevel = 0;   // 0 to 128
    bool useFilterDetector = false;  // receive with the filter detector instead of the squelch
    TableSwitchSetting mainSwitch;   // the main window's conversions
    TableSwitchSetting decodeSwitch; // the decoding window's
    std::string inputDevice;         // the sound input by the server's name; empty: the default
    // The pitch the filter detector is held to, chosen on the waterfall; 0
    // lets it search the pitch itself.
    std::int32_t filterPitch_hz = 0;

    // Fixes the settings path (folder + "/TLV.INI") and loads the values; a
    // missing file, section or key, or a text that is not a number, gives the default.
    void load(const std::string& folder);
    // Writes all values; false when the file could not be written, in which
    // case the values not yet written are lost.
    bool save();
    const std::string& path() const { return file_.path(); }

private:
    IniFile file_{std::string()};
    // As loaded: a switch is written only when it changed, so a file of a user
    // who never switches gains no section.
    TableSwitchSetting loadedMainSwitch_;
    TableSwitchSetting loadedDecodeSwitch_;
};

// A stored speed may lie outside 1 to 10; every timing goes through this.
std::int32_t clampPlayLevel(std::int32_t level);

} // namespace telvane
