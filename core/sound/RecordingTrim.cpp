/*
 * Searches for the first loud sample from the front and the last from the back, then widens that
 * range by the caller's margins.
 */
#include "core/sound/RecordingTrim.h"

#include <algorithm>
#include <cstdlib>

namespace telvane {

SampleRange playbackPart(std::span<const std::uint8_t> samples, int threshold, std::size_t lead,
                         std::size_t tail) {
    auto loud = [threshold](std::uint8_t v) { return std::abs(int(v) - 128) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end())
        return {0, samples.size()};
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    const std::size_t firstLoud = static_cast<std::size_t>(first - samples.begin());
    // With 100 samples and the last loud one at index 89, this is 100 - 10 = 90.
    const std::size_t afterLastLoud =
        samples.size() - static_cast<std::size_t>(last - samples.rbegin());
    // Compared before subtracting, since the unsigned difference would wrap.
    return {firstLoud > lead ? firstLoud - lead : 0,
            std::min(samples.size(), afterLastLoud + tail)};
}

} // namespace telvane
