#pragma once
// The values that survive between runs, kept in TLV.INI of the folder that
// was current when the main window was created.

#include <cstdint>
#include <string>

namespace telvane {

extern std::int32_t PlayLevel;  // speed 1 (slowest) to 10, default 5
extern bool PlayFlg;            // frame the playback with the start and end signs
extern bool USBIF4CW;           // key the USB interface instead of the tone
extern std::int32_t NoiseLevel; // squelch 0 to 128, default 0
extern bool UseFilterDetector;  // receive with the filter detector instead of the squelch

inline constexpr char kSettingsFileName[] = "TLV.INI";

// Fixes the settings path (folder + "/TLV.INI") and loads the values; a
// missing file, section or key, or a text that is not a number, gives the default.
void loadSettings(const std::string& folder);
// Writes all values; false when the file could not be written, in which
// case the values not yet written are lost.
bool saveSettings();
const std::string& settingsPath();

// A stored speed may lie outside 1 to 10; every timing goes through this.
std::int32_t clampPlayLevel(std::int32_t level);

} // namespace telvane
