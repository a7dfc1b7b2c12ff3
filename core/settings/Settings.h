#pragma once
// The values that survive between runs, kept in TLV.INI of the working folder.
// The application owns one Settings, loads it at start, hands it by reference
// to the windows that show or change a value, and saves it at the close.

#include "core/settings/IniFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvane {

inline constexpr char kSettingsFileName[] = "TLV.INI";

// Going over to a second table on its start sign and back on its end sign (a
// Japanese contact: Wabun on ホレ, Latin again on ラタ).
struct TableSwitchSetting {
    bool on = false;
    std::string table; // the bare file name ("JAPANESE.CWD"); empty: the default
    bool operator==(const TableSwitchSetting&) const = default;
};

// Where a window stood and how large it was (its frame's top left corner and
// its client size); unset until the window has been placed once.
struct WindowPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool isSet() const { return width > 0 && height > 0; }
    bool operator==(const WindowPlace&) const = default;
};

// The keying server for logging programs (the cwdaemon protocol): whether the
// program runs it, where it listens and what it keys. Kept in [KeyServer].
struct KeyServerSetting {
    bool on = false;
    std::string address = "127.0.0.1"; // loopback unless the user names another
    std::int32_t port = 6789;
    std::string output = "tone"; // tone, serial or radio
    std::int32_t rigModel = 2;   // Hamlib's model; 2 is a rigctld ("NET rigctl")
    std::string rigPort = "127.0.0.1:4532";
    std::int32_t rigSpeed = 0; // the serial speed; 0: the model's default
    bool operator==(const KeyServerSetting&) const = default;
};

struct Settings {
    std::int32_t playLevel = 5;      // speed 1 (slowest) to 10
    bool framePlayback = false;      // frame the playback with the start and end signs
    bool useKeyer = false;           // key the USB interface instead of the tone
    std::int32_t squelchLevel = 0;   // 0 to 128
    bool useFilterDetector = false;  // receive with the filter detector instead of the squelch
    bool readWholeBand = false;      // with the filter detector, read every signal of the band
    TableSwitchSetting mainSwitch;   // the main window's conversions
    TableSwitchSetting decodeSwitch; // the decoding window's
    std::string inputDevice;         // the sound input by the server's name; empty: the default
    // The pitch the filter detector is held to, chosen on the waterfall; 0
    // lets it search the pitch itself.
    std::int32_t filterPitch_hz = 0;
    WindowPlace receiveWindowPlace;
    WindowPlace decodeWindowPlace;
    KeyServerSetting keyServer;

    // Fixes the settings path (folder + "/TLV.INI") and loads the values; a
    // missing file, section or key, or a text that is not a number, gives the default.
    void load(const std::string& folder);
    // Writes the values that changed since the load (or the last save), and
    // those the file lacks; a value that another program changed in the file
    // meanwhile, and this one did not, is left as it is there. So two
    // instances in one folder keep each other's changes. False when the file
    // could not be written, in which case the values not yet written are lost.
    bool save();
    const std::string& path() const { return file_.path(); }

private:
    struct Stored {
        const char* section;
        const char* key;
        std::string text; // as written; empty: nothing to write
        bool emptyIsValue = false; // an empty text is written too
    };
    std::vector<Stored> storedTexts() const;

    IniFile file_{std::string()};
    // As loaded: a switch is written only when it changed, so a file of a user
    // who never switches gains no section.
    TableSwitchSetting loadedMainSwitch_;
    TableSwitchSetting loadedDecodeSwitch_;
    KeyServerSetting loadedKeyServer_;
    bool loadedWholeBand_ = false;
    // Per stored value: its text when loaded and the file's own text then.
    std::vector<std::string> loadedTexts_;
    std::vector<std::optional<std::string>> loadedRaw_;
};

// A stored speed may lie outside 1 to 10; every timing goes through this.
std::int32_t clampPlayLevel(std::int32_t level);

} // namespace telvane
