#pragma once
// A settings file in the usual INI form that people read and edit by hand:
// "[Section]" lines and "Key=Value" lines. Sections and keys match without
// regard to case; a write replaces only the line of its key, so other sections,
// keys and comments stay as they were.

#include <cstdint>
#include <optional>
#include <string>

namespace telvane {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The value of the key, trimmed; none when the file, section or key is missing.
    std::optional<std::string> readString(const std::string& section, const std::string& key) const;
    // Decimal, or hexadecimal after "0x" or "$"; the default for anything else.
    std::int32_t readInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Each write reaches the file at once, creating the file, section and key as
    // needed. False when the file cannot be written; the file is then unchanged.
    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeInteger(const std::string& section, const std::string& key, std::int32_t value);
    bool writeBool(const std::string& section, const std::string& key, bool value);

private:
    std::string path_;
};

// The integer forms a settings file accepts; none for any other text.
std::optional<std::int32_t> parseIniInteger(const std::string& text);

} // namespace telvane
