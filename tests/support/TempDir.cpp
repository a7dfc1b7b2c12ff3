#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace telvane::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "telvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<unsigned char> recordBytes(const std::vector<RawRecord>& records) {
    std::vector<unsigned char> bytes;
    for (const RawRecord& record : records) {
        unsigned char field[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < record.character.size() && i < 4; ++i)
            field[i] = static_cast<unsigned char>(record.character[i]);
        bytes.insert(bytes.end(), std::begin(field), std::end(field));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(record.packed >> (8 * i)));
    }
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string readText(const std::string& path) {
    const std::vector<unsigned char> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeTable(const std::string& path, std::uint32_t startSign, std::uint32_t endSign,
                const std::vector<RawRecord>& entries) {
    std::vector<RawRecord> records{{"", startSign}, {"", endSign}};
    records.insert(records.end(), entries.begin(), entries.end());
    writeBytes(path, recordBytes(records));
}

} // namespace telvane::test
