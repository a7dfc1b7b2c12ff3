/*
 * Carries the settings between the fields of Settings and the INI file. load reads the fields,
 * puts some unusable values back to their defaults and keeps what it found as a baseline; save
 * compares the fields with that baseline and writes what differs, and for the values listed by
 * storedTexts also what the file lacks or holds in another form. A successful write moves the
 * baseline on. load has to come first, since it also fixes the path that save writes to.
 */
#include "core/settings/Settings.h"

#include <algorithm>
#include <sstream>

namespace telvane {
namespace {

// An unset place gives an empty text, which save passes over, so a window that was never placed
// leaves its key as it is. A place at 10, 20 of size 640 by 480 gives "10,20,640,480", the form
// readPlace takes back.
std::string placeText(const WindowPlace& place) {
    if (!place.isSet())
        return {};
    return std::to_string(place.x) + "," + std::to_string(place.y) + "," +
           std::to_string(place.width) + "," + std::to_string(place.height);
}

// Gives a whole place or an unset one, never a half-filled one: "10,20,640" ends with n at 3 and
// "10,20,0,480" fails isSet, so both come back unset.
WindowPlace readPlace(const IniFile& file, const char* key) {
    const std::optional<std::string> text = file.readString("Windows", key);
    if (!text)
        return {};
    std::int32_t values[4];
    std::istringstream parts(*text);
    std::string part;
    int n = 0;
    while (std::getline(parts, part, ',')) {
        const std::optional<std::int32_t> value = parseIniInteger(part);
        // With four values stored, a fifth part ends the parse here, before the store below could
        // write past the array.
        if (!value || n == 4)
            return {};
        values[n++] = *value;
    }
    if (n != 4)
        return {};
    const WindowPlace place{values[0], values[1], values[2], values[3]};
    return place.isSet() ? place : WindowPlace{};
}

} // namespace

// load and save match these entries to loadedTexts_ and loadedRaw_ by index, so their number and
// order must not depend on the values. Only InputDevice marks an empty text as a value: going back
// to the default device has to reach the file.
std::vector<Settings::Stored> Settings::storedTexts() const {
    return {{"Sound", "PlayLevel", std::to_string(playLevel)},
            {"Change", "PlayFlg", framePlayback ? "1" : "0"},
            {"Sound", "NoiseLevel", std::to_string(squelchLevel)},
            {"Sound", "FilterDetector", useFilterDetector ? "1" : "0"},
            {"Sound", "FilterPitch", std::to_string(filterPitch_hz)},
            {"Sound", "InputDevice", inputDevice, true},
            {"Keyer", "USBIF4CW", useKeyer ? "1" : "0"},
            {"Windows", "ReceiveWindow", placeText(receiveWindowPlace)},
            {"Windows", "DecodeWindow", placeText(decodeWindowPlace)}};
}

void Settings::load(const std::string& folder) {
    file_ = IniFile(folder + "/" + kSettingsFileName);
    // Kept as the file has it, even outside 1 to 10, so save does not rewrite a level merely for
    // being out of range.
    playLevel = file_.readInteger("Sound", "PlayLevel", 5);
    framePlayback = file_.readBool("Change", "PlayFlg", false);
    useKeyer = file_.readBool("Keyer", "USBIF4CW", false);
    squelchLevel = file_.readInteger("Sound", "NoiseLevel", 0);
    useFilterDetector = file_.readBool("Sound", "FilterDetector", false);
    readWholeBand = file_.readBool("Sound", "WholeBand", false);
    loadedWholeBand_ = readWholeBand;
    mainSwitch.on = file_.readBool("Switch", "Main", false);
    mainSwitch.table = file_.readString("Switch", "MainTable").value_or(std::string());
    decodeSwitch.on = file_.readBool("Switch", "Decode", false);
    decodeSwitch.table = file_.readString("Switch", "DecodeTable").value_or(std::string());
    loadedMainSwitch_ = mainSwitch;
    loadedDecodeSwitch_ = decodeSwitch;
    inputDevice = file_.readString("Sound", "InputDevice").value_or(std::string());
    filterPitch_hz = file_.readInteger("Sound", "FilterPitch", 0);
    // A fresh setting supplies the fallbacks below, so the defaults are stated only in the struct.
    const KeyServerSetting server;
    keyServer.on = file_.readBool("KeyServer", "Accept", false);
    keyServer.address = file_.readString("KeyServer", "Listen").value_or(server.address);
    // value_or covers only a missing key; a key that is there with nothing after it needs this
    // second test.
    if (keyServer.address.empty())
        keyServer.address = server.address;
    keyServer.port = file_.readInteger("KeyServer", "Port", server.port);
    // A port of 0 or 70000 becomes 6789.
    if (keyServer.port < 1 || keyServer.port > 65535)
        keyServer.port = server.port;
    keyServer.output = file_.readString("KeyServer", "Output").value_or(server.output);
    // The match is exact: "Serial" with a capital also falls back to "tone".
    if (keyServer.output != "serial" && keyServer.output != "radio")
        keyServer.output = server.output;
    keyServer.rigModel = file_.readInteger("KeyServer", "RigModel", server.rigModel);
    keyServer.rigPort = file_.readString("KeyServer", "RigPort").value_or(server.rigPort);
    keyServer.rigSpeed = std::max(0, file_.readInteger("KeyServer", "RigSpeed", 0));
    // Copied after the corrections above, so a corrected value counts as unchanged and does not by
    // itself make save write the section.
    loadedKeyServer_ = keyServer;
    receiveWindowPlace = readPlace(file_, "ReceiveWindow");
    decodeWindowPlace = readPlace(file_, "DecodeWindow");
    // Has to follow the last field read, because storedTexts builds its texts from the fields. For
    // PlayLevel=0x5 the text is "5" and the raw value "0x5"; save needs both to tell a change of
    // the value from a mere difference in form.
    loadedTexts_.clear();
    loadedRaw_.clear();
    for (const Stored& stored : storedTexts()) {
        loadedTexts_.push_back(stored.text);
        loadedRaw_.push_back(file_.readString(stored.section, stored.key));
    }
}

namespace {

bool writeSwitch(IniFile& file, const std::string& key, const TableSwitchSetting& value,
                 TableSwitchSetting& written) {
    if (value == written)
        return true;
    // If either write fails, the baseline keeps its old value, so the next save tries both keys
    // again.
    if (!file.writeBool("Switch", key, value.on) ||
        !file.writeString("Switch", key + "Table", value.table))
        return false;
    written = value;
    return true;
}

// Written whole once changed, so a file of a user who never runs the server
// gains no section.
bool writeKeyServer(IniFile& file, const KeyServerSetting& value, KeyServerSetting& written) {
    if (value == written)
        return true;
    // The chain stops at the first key that fails. The baseline moves on only after the last one,
    // so a later save writes the whole section again.
    if (!file.writeBool("KeyServer", "Accept", value.on) ||
        !file.writeString("KeyServer", "Listen", value.address) ||
        !file.writeString("KeyServer", "Port", std::to_string(value.port)) ||
        !file.writeString("KeyServer", "Output", value.output) ||
        !file.writeString("KeyServer", "RigModel", std::to_string(value.rigModel)) ||
        !file.writeString("KeyServer", "RigPort", value.rigPort) ||
        !file.writeString("KeyServer", "RigSpeed", std::to_string(value.rigSpeed)))
        return false;
    written = value;
    return true;
}

} // namespace

// Stops at the first failed write. Entries already handled keep their new baseline, and the ones
// after it are still seen as changed by a later call.
bool Settings::save() {
    const std::vector<Stored> texts = storedTexts();
    // Both lists are empty when load has not run; this makes every index below valid.
    loadedTexts_.resize(texts.size());
    loadedRaw_.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Stored& stored = texts[i];
        if (stored.text.empty() && !stored.emptyIsValue)
            continue;
        // Read afresh rather than taken from loadedRaw_, since another program may have changed
        // the file after the load.
        const std::optional<std::string> now = file_.readString(stored.section, stored.key);
        // Changed here; missing from the file; or still as this program read
        // it but not in the form written (PlayFlg=2 becomes 1).
        const bool write =
            stored.text != loadedTexts_[i] || !now || (now == loadedRaw_[i] && *now != stored.text);
        // Say two instances load PlayLevel=5 and the other one saves 7. Here the text is still
        // "5", and the file's "7" differs from the raw "5" of the load, so nothing is written and
        // the 7 stays.
        if (write && !file_.writeString(stored.section, stored.key, stored.text))
            return false;
        loadedTexts_[i] = stored.text;
        loadedRaw_[i] = write ? std::optional<std::string>(stored.text) : now;
    }
    // Written once changed, so a file of a user who never reads the whole
    // band gains no key.
    if (readWholeBand != loadedWholeBand_) {
        if (!file_.writeBool("Sound", "WholeBand", readWholeBand))
            return false;
        loadedWholeBand_ = readWholeBand;
    }
    return writeSwitch(file_, "Main", mainSwitch, loadedMainSwitch_) &&
           writeSwitch(file_, "Decode", decodeSwitch, loadedDecodeSwitch_) &&
           writeKeyServer(file_, keyServer, loadedKeyServer_);
}

// 0 gives 1 and 15 gives 10; the stored setting itself is not altered.
std::int32_t clampPlayLevel(std::int32_t level) {
    return std::clamp(level, 1, 10);
}

} // namespace telvane
