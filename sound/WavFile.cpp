/*
 * Builds and reads WAV images in memory for a single fixed format. Writing lays down a 46-byte
 * header field by field, adds the samples and hands the finished bytes to the file replacement in
 * one piece. Parsing accepts only that same layout, so its fields can be read at fixed offsets
 * instead of by walking the chunks.
 */
#include "WavFile.h"

#include "FileReplacement.h"

#include <cstring>

namespace telvane {
namespace {

// Low byte first, as RIFF requires: 11025, which is 0x2B11, becomes 11 2B 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Does no bounds check, so the caller must know that at + 4 bytes exist.
std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 |
           static_cast<std::uint32_t>(in[at + 3]) << 24;
}

std::uint16_t Get16(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

bool TagAt(const std::vector<std::uint8_t>& in, std::size_t at, const char* tag) {
    return in.size() >= at + 4 && std::memcmp(in.data() + at, tag, 4) == 0;
}

} // namespace

std::vector<std::uint8_t> MakeWav(const std::vector<std::uint8_t>& samples) {
    const auto n = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t pad = n % 2;
    std::vector<std::uint8_t> out;
    out.reserve(kWavHeaderSize + n + pad);
    PutTag(out, "RIFF");
    // Counts what follows the first 8 bytes, the other 38 header bytes included. With 3 samples it
    // is 3 + 38 + 1 = 42 in a file of 50 bytes.
    Put32(out, n + 38 + pad);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 18);
    Put16(out, 1);              // PCM
    Put16(out, 1);              // channels
    Put32(out, kSampleRate_hz); // samples per second
    Put32(out, kSampleRate_hz); // bytes per second
    Put16(out, 1);              // block alignment
    Put16(out, 8);              // bits per sample
    Put16(out, 0);              // extra size
    PutTag(out, "data");
    // The pad byte is left out of this size, so a reader gets back exactly n samples.
    Put32(out, n);
    out.insert(out.end(), samples.begin(), samples.end());
    if (pad)
        out.push_back(0);
    return out;
}

bool WriteWavFile(const std::string& path, const std::vector<std::uint8_t>& samples,
                  std::string* error) {
    const std::vector<std::uint8_t> bytes = MakeWav(samples);
    return ReplaceFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::optional<std::vector<std::uint8_t>> ParseWav(const std::vector<std::uint8_t>& bytes) {
    // The length test must stay first, because the unchecked reads after it go as far as offset
    // 45.
    if (bytes.size() < kWavHeaderSize || !TagAt(bytes, 0, "RIFF") || !TagAt(bytes, 8, "WAVE") ||
        !TagAt(bytes, 12, "fmt ") || Get32(bytes, 16) != 18 || Get16(bytes, 20) != 1 ||
        Get16(bytes, 22) != 1 || Get32(bytes, 24) != kSampleRate_hz || Get16(bytes, 34) != 8 ||
        !TagAt(bytes, 38, "data"))
        return std::nullopt;
    const std::uint32_t n = Get32(bytes, 42);
    // Cannot wrap below zero, since at least 46 bytes are known to be there. Bytes beyond n, such
    // as the pad, are ignored.
    if (bytes.size() - kWavHeaderSize < n)
        return std::nullopt; // truncated
    return std::vector<std::uint8_t>(bytes.begin() + kWavHeaderSize,
                                     bytes.begin() + kWavHeaderSize + n);
}

} // namespace telvane
