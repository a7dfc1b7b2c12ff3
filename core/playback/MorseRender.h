#pragma once
// What the playback sounds, as samples at 11025/s: silence (128) while the key
// is up, the tone's samples from its first while it is down. Edges sit at the
// running total of the waits (sample = total_ms × 11025 / 1000, rounded down), so
// nothing drifts; the samples end with the closing 250 ms of silence.

#include "core/playback/MorsePlayer.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace telvane {

std::vector<std::uint8_t> renderPlayback(std::string_view played, const PlaybackTiming& timing);

} // namespace telvane
