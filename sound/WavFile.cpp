#include "WavFile.h"

#include <cstring>
#include <fstream>

namespace telvane {
namespace {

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
    Put32(out, n);
    out.insert(out.end(), samples.begin(), samples.end());
    if (pad)
        out.push_back(0);
    return out;
}

bool WriteWavFile(const std::string& path, const std::vector<std::uint8_t>& samples) {
    const std::vector<std::uint8_t> bytes = MakeWav(samples);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::optional<std::vector<std::uint8_t>> ParseWav(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kWavHeaderSize || !TagAt(bytes, 0, "RIFF") || !TagAt(bytes, 8, "WAVE") ||
        !TagAt(bytes, 12, "fmt ") || Get32(bytes, 16) != 18 || Get16(bytes, 20) != 1 ||
        Get16(bytes, 22) != 1 || Get32(bytes, 24) != kSampleRate_hz || Get16(bytes, 34) != 8 ||
        !TagAt(bytes, 38, "data"))
        return std::nullopt;
    const std::uint32_t n = Get32(bytes, 42);
    if (bytes.size() - kWavHeaderSize < n)
        return std::nullopt; // truncated
    return std::vector<std::uint8_t>(bytes.begin() + kWavHeaderSize,
                                     bytes.begin() + kWavHeaderSize + n);
}

} // namespace telvane

namespace telvane {

std::optional<PcmWav> ParsePcmWav(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 12 || !TagAt(bytes, 0, "RIFF") || !TagAt(bytes, 8, "WAVE"))
        return std::nullopt;
    std::optional<OutputFormat> format;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = Get32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (TagAt(bytes, at, "fmt ") && size >= 16 && body + 16 <= bytes.size()) {
            const std::uint16_t tag = Get16(bytes, body);
            const std::uint16_t channels = Get16(bytes, body + 2);
            const std::uint32_t rate = Get32(bytes, body + 4);
            const std::uint16_t bits = Get16(bytes, body + 14);
            OutputFormat f{int(rate), int(channels), OutputFormat::Sample::UInt8};
            if (tag == 1 && bits == 8)
                f.sample = OutputFormat::Sample::UInt8;
            else if (tag == 1 && bits == 16)
                f.sample = OutputFormat::Sample::Int16;
            else if (tag == 1 && bits == 32)
                f.sample = OutputFormat::Sample::Int32;
            else if (tag == 3 && bits == 32)
                f.sample = OutputFormat::Sample::Float;
            else
                return std::nullopt;
            if (channels == 0 || rate == 0)
                return std::nullopt;
            format = f;
        } else if (TagAt(bytes, at, "data")) {
            if (!format || body + size > bytes.size())
                return std::nullopt; // no format before the data, or cut short
            const std::size_t usable = size - size % std::size_t(format->bytesPerFrame());
            return PcmWav{*format,
                          std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(body),
                                                    bytes.begin() + std::ptrdiff_t(body + usable))};
        }
        at = body + size + size % 2;
    }
    return std::nullopt;
}

} // namespace telvane
