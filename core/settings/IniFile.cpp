#include "core/settings/IniFile.h"

#include "core/files/FileReplacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace telvane {
namespace {

std::string trim(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), std::reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The name of a "[Section]" line, or none.
std::optional<std::string> sectionName(const std::string& line) {
    const std::string trimmed = trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return std::nullopt;
    const auto close = trimmed.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trim(trimmed.substr(1, close - 1));
}

bool isKeyLine(const std::string& line, const std::string& key, std::string* value) {
    const std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == ';')
        return false;
    const auto equals = line.find('=');
    if (equals == std::string::npos || !sameName(trim(line.substr(0, equals)), key))
        return false;
    if (value)
        *value = trim(line.substr(equals + 1));
    return true;
}

// The file as lines, each with the line end it had, so that a rewrite
// reproduces every byte it does not change.
struct Line {
    std::string text;
    std::string end; // "\n", "\r\n", or "" for a last line without one
};

struct Lines {
    std::vector<Line> lines;
    std::string newline = "\n"; // for added lines: what the file uses
};

std::optional<Lines> load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // Built with its line end rather than assigned one: GCC 12 at -O3 sees the
    // assignment into the short string as a read of uninitialised bytes.
    Lines result{{}, std::string(text.find("\r\n") != std::string::npos ? "\r\n" : "\n")};
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            result.lines.push_back({text.substr(start), ""});
            break;
        }
        Line line{text.substr(start, end - start), "\n"};
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r\n";
        }
        result.lines.push_back(std::move(line));
        start = end + 1;
    }
    return result;
}

// Beside the settings file; an advisory lock on it is held around every
// read-modify-write, so two programs that save at once lose no value. The
// settings file itself is only ever replaced by rename and never missing.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
        : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~WriteLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool store(const std::string& path, const Lines& file) {
    std::string text;
    for (const Line& line : file.lines)
        text += line.text + line.end;
    return replaceFileContents(path, text);
}

} // namespace

std::optional<std::int32_t> parseIniInteger(const std::string& text) {
    std::string digits = trim(text);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    if (digits.size() > 1 && digits[0] == '$') {
        base = 16;
        digits.erase(0, 1);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Hexadecimal takes the full 32-bit pattern, decimal the signed range.
        if (value > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL))
            return std::nullopt;
    }
    if (base == 16)
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> IniFile::readString(const std::string& section,
                                               const std::string& key) const {
    const std::optional<Lines> file = load(path_);
    if (!file)
        return std::nullopt;
    // Only the first section of the name counts, as for a write.
    bool inSection = false;
    for (const Line& line : file->lines) {
        if (const auto name = sectionName(line.text)) {
            if (inSection)
                break;
            inSection = sameName(*name, section);
            continue;
        }
        std::string value;
        if (inSection && isKeyLine(line.text, key, &value))
            return value;
    }
    return std::nullopt;
}

std::int32_t IniFile::readInteger(const std::string& section, const std::string& key,
                                  std::int32_t defaultValue) const {
    const std::optional<std::string> text = readString(section, key);
    if (!text)
        return defaultValue;
    return parseIniInteger(*text).value_or(defaultValue);
}

bool IniFile::readBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    const WriteLock lock(path_);
    if (!lock.held())
        return false;
    Lines file = load(path_).value_or(Lines{});
    auto& lines = file.lines;
    auto insert = [&](std::size_t at, std::string text) {
        // A last line without a line end gets one before a line follows it.
        if (at > 0 && lines[at - 1].end.empty())
            lines[at - 1].end = file.newline;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                     Line{std::move(text), file.newline});
    };
    const std::string keyLine = key + "=" + value;
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> insertAt; // after the section's last key line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i].text)) {
            if (sectionLine)
                break; // the section has ended
            if (sameName(*name, section)) {
                sectionLine = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!sectionLine)
            continue;
        std::string old;
        if (isKeyLine(lines[i].text, key, &old)) {
            // A line that already holds the value stays as the user wrote it.
            if (old != value)
                lines[i].text = keyLine;
            return store(path_, file);
        }
        if (!trim(lines[i].text).empty())
            insertAt = i + 1;
    }
    if (!sectionLine) {
        insert(lines.size(), "[" + section + "]");
        insertAt = lines.size();
    }
    insert(*insertAt, keyLine);
    return store(path_, file);
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, std::int32_t value) {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}

} // namespace telvane
