#pragma once
// The built-in tone: about 808 Hz, unsigned 8-bit at 11025 samples/s, centred
// on 128 with a swing of about ±40, rising over its first 150 samples and
// falling over its last 60. Its 7936 samples (about 720 ms) cover the longest
// key-down, a dash at the slowest speed.

#include <cstdint>
#include <vector>

namespace telvane {

inline constexpr std::size_t kToneSampleCount = 7936;

const std::vector<std::uint8_t>& toneSamples();
// The complete WAV file of the tone (7982 bytes), as the program embeds it.
std::vector<std::uint8_t> toneWavFile();

} // namespace telvane
