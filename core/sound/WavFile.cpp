#include "core/sound/WavFile.h"

#include "core/files/FileReplacement.h"

#include <cstring>

namespace telvane {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 |
           static_cast<std::uint32_t>(in[at + 3]) << 24;
}

std::uint16_t get16(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

bool tagAt(const std::vector<std::uint8_t>& in, std::size_t at, const char* tag) {
    return in.size() >= at + 4 && std::memcmp(in.data() + at, tag, 4) == 0;
}

} // namespace

std::vector<std::uint8_t> makeWav(const std::vector<std::uint8_t>& samples) {
    const auto n = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t pad = n % 2;
    std::vector<std::uint8_t> out;
    out.reserve(kWavHeaderSize + n + pad);
    putTag(out, "RIFF");
    put32(out, n + 38 + pad);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 18);
    put16(out, 1);              // PCM
    put16(out, 1);              // channels
    put32(out, kSampleRate_hz); // samples per second
    put32(out, kSampleRate_hz); // bytes per second
    put16(out, 1);              // block alignment
    put16(out, 8);              // bits per sample
    put16(out, 0);              // extra size
    putTag(out, "data");
    put32(out, n);
    out.insert(out.end(), samples.begin(), samples.end());
    if (pad)
        out.push_back(0);
    return out;
}

bool writeWavFile(const std::string& path, const std::vector<std::uint8_t>& samples,
                  std::string* error) {
    const std::vector<std::uint8_t> bytes = makeWav(samples);
    return replaceFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::optional<std::vector<std::uint8_t>> parseWav(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kWavHeaderSize || !tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE") ||
        !tagAt(bytes, 12, "fmt ") || get32(bytes, 16) != 18 || get16(bytes, 20) != 1 ||
        get16(bytes, 22) != 1 || get32(bytes, 24) != kSampleRate_hz || get16(bytes, 34) != 8 ||
        !tagAt(bytes, 38, "data"))
        return std::nullopt;
    const std::uint32_t n = get32(bytes, 42);
    if (bytes.size() - kWavHeaderSize < n)
        return std::nullopt; // truncated
    return std::vector<std::uint8_t>(bytes.begin() + kWavHeaderSize,
                                     bytes.begin() + kWavHeaderSize + n);
}

} // namespace telvane
