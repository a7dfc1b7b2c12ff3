/*
 * Turns the [Keyer] section of the settings file into values the keyer can use as they stand,
 * writes the port and key line back, and lists the serial devices to choose from. Reading starts
 * from the defaults and replaces one only with text that parses to a permitted value, so bad
 * entries cause no error. The key line is settled before the PTT line, because the second is
 * checked against the first. The port list is built apart from the settings, from the device
 * folder and the system's tty entries.
 */
#include "keyer/KeyerSettings.h"

#include "core/settings/IniFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace telvane {

const char* modemLineName(ModemLine line) {
    switch (line) {
    case ModemLine::Dtr:
        return "DTR";
    case ModemLine::Rts:
        return "RTS";
    case ModemLine::None:
        break;
    }
    return "none";
}

std::optional<ModemLine> parseModemLine(const std::string& text) {
    std::string upper = text;
    // The lambda takes unsigned char because toupper is undefined for negative values, which plain
    // char can hold for non-ASCII text.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "DTR")
        return ModemLine::Dtr;
    if (upper == "RTS")
        return ModemLine::Rts;
    // Empty text is a valid None, whereas an unknown word gives nullopt.
    if (upper == "NONE" || upper.empty())
        return ModemLine::None;
    return std::nullopt;
}

KeyerSettings readKeyerSettings(const IniFile& file) {
    KeyerSettings settings;
    // An empty Port counts as missing, so the default device path stays.
    if (auto port = file.readString(kKeyerSection, "Port"); port && !port->empty())
        settings.port = *port;
    if (auto text = file.readString(kKeyerSection, "KeyLine")) {
        const auto line = parseModemLine(*text);
        if (line && *line != ModemLine::None)
            settings.keyLine = *line;
    }
    if (auto text = file.readString(kKeyerSection, "PttLine")) {
        const auto line = parseModemLine(*text);
        // With KeyLine=RTS, a PttLine of "rts" is dropped and None stays; one line cannot serve
        // both purposes.
        if (line && *line != settings.keyLine)
            settings.pttLine = *line;
    }
    const auto delay = [&](const char* key, int defaultValue) {
        // Out-of-range delays are pulled to the nearest limit: -5 becomes 0 and 9000 becomes 5000.
        return std::clamp(file.readInteger(kKeyerSection, key, defaultValue), 0, kMaxPttDelay_ms);
    };
    settings.pttLead_ms = delay("PttLead", settings.pttLead_ms);
    settings.pttTail_ms = delay("PttTail", settings.pttTail_ms);
    return settings;
}

bool writeKeyerPort(IniFile& file, const std::string& port, ModemLine keyLine) {
    // The && stops at the first failure: when the port cannot be written, the key line is not
    // attempted.
    return file.writeString(kKeyerSection, "Port", port) &&
           file.writeString(kKeyerSection, "KeyLine", modemLineName(keyLine));
}

namespace {

bool hasNoUart(const std::filesystem::path& sysEntry) {
    std::ifstream in(sysEntry / "type");
    int type = -1;
    // A missing or unreadable type file makes the extraction fail, so the port is kept; only a
    // type read as 0 rejects it.
    return in >> type && type == 0;
}

} // namespace

std::vector<std::string> listSerialPorts(const std::string& devDir, const std::string& sysTtyDir) {
    static const char* const groups[] = {"ttyUSB", "ttyACM", "ttyS"};
    // (group, number, path)
    std::vector<std::tuple<int, unsigned long, std::string>> found;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(devDir, error)) {
        const std::string name = entry.path().filename().string();
        for (int group = 0; group < 3; ++group) {
            const std::string prefix = groups[group];
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size());
            // The size check above ensures at least one digit, and the limit of nine keeps stoul
            // within even a 32-bit unsigned long.
            if (!std::all_of(digits.begin(), digits.end(),
                             [](unsigned char c) { return std::isdigit(c) != 0; }) ||
                digits.size() > 9)
                continue;
            if (prefix == "ttyS" && hasNoUart(std::filesystem::path(sysTtyDir) / name))
                continue;
            found.emplace_back(group, std::stoul(digits), entry.path().string());
        }
    }
    // Tuples compare by group, then number, so ttyUSB2 precedes ttyUSB10, which sorting by path
    // would reverse.
    std::sort(found.begin(), found.end());
    std::vector<std::string> ports;
    for (auto& [group, number, path] : found)
        ports.push_back(std::move(path));
    return ports;
}

} // namespace telvane
