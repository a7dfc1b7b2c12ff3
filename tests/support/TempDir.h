#pragma once
// A fresh folder under the system's temporary folder, removed afterwards, and
// small helpers to write table files byte for byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct RawRecord {
    std::string character; // code page 932 bytes, at most 4
    std::uint32_t packed = 0;
};

std::vector<unsigned char> recordBytes(const std::vector<RawRecord>& records);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readBytes(const std::string& path);
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// A table with the given signs and entries.
void writeTable(const std::string& path, std::uint32_t startSign, std::uint32_t endSign,
                const std::vector<RawRecord>& entries);

} // namespace telvane::test
