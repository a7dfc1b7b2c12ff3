#pragma once
// WAV files of the capture format: PCM, 1 channel, 11025 samples/s, 8 bits,
// unsigned samples with silence at 128. The header is 46 bytes: "RIFF" with
// size n + 38 + pad, "WAVE", a "fmt " chunk of 18 bytes (extra-size 0), and a
// "data" chunk of n bytes followed by a zero pad byte when n is odd.

#include "core/sound/ToneGenerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvane {

inline constexpr int kSampleRate_hz = 11025;
inline constexpr std::uint8_t kSilence = 128;
inline constexpr std::size_t kWavHeaderSize = 46;

std::vector<std::uint8_t> makeWav(const std::vector<std::uint8_t>& samples);
// Replaces the file as a whole; false when it cannot be created or written,
// and an old file of that name is then kept as it was. `error` gets the reason.
bool writeWavFile(const std::string& path, const std::vector<std::uint8_t>& samples,
                  std::string* error = nullptr);

// The samples of a file in this format; none when the bytes are not one.
std::optional<std::vector<std::uint8_t>> parseWav(const std::vector<std::uint8_t>& bytes);

} // namespace telvane
