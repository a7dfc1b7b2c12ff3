#pragma once
// What a recording of the playback keeps: the capture runs a little before the
// first tone reaches the input and goes on after the last one while the sound
// on its way through the output and the input arrives. The playback sounds its
// first tone at once and ends with a known pause after the last, so the silence
// beyond those is the latency of the sound path, not part of the playback.

#include <cstddef>
#include <cstdint>
#include <span>

namespace telvane {

struct SampleRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SampleRange&) const = default;
};

// The part to keep: from `lead` samples before the first sample that lies more
// than `threshold` from silence (128) up to `tail` samples after the last such
// sample. Only silence is dropped: where less lies outside, all of it stays,
// and a recording in which nothing rises above the threshold is kept whole.
SampleRange playbackPart(std::span<const std::uint8_t> samples, int threshold, std::size_t lead,
                         std::size_t tail);

} // namespace telvane
