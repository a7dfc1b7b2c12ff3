#pragma once
// WAV files of the capture format: PCM, 1 channel, 11025 samples/s, 8 bits,
// unsigned samples with silence at 128. The header is 46 bytes: "RIFF" with
// size n + 38 + pad, "WAVE", a "fmt " chunk of 18 bytes (extra-size 0), and a
// "data" chunk of n bytes followed by a zero pad byte when n is odd.

#include "ToneGenerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvane {

inline constexpr int kSampleRate_hz = 11025;
inline constexpr std::uint8_t kSilence = 128;
inline constexpr std::size_t kWavHeaderSize = 46;

std::vector<std::uint8_t> MakeWav(const std::vector<std::uint8_t>& samples);
// False when the file cannot be created or written.
bool WriteWavFile(const std::string& path, const std::vector<std::uint8_t>& samples);

// Any PCM WAV file (8, 16 or 32 bit integer or 32-bit float, any channels and
// rate): its format and its sample bytes; none when it is not one or is cut
// short.
struct PcmWav {
    OutputFormat format;
    std::vector<std::uint8_t> data;
};
std::optional<PcmWav> ParsePcmWav(const std::vector<std::uint8_t>& bytes);

// The samples of a file in this format; none when the bytes are not one.
std::optional<std::vector<std::uint8_t>> ParseWav(const std::vector<std::uint8_t>& bytes);

} // namespace telvane
