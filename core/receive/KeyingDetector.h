#pragma once
// What the receive window and the command-line tool ask of a keying detector:
// it takes the capture buffers (unsigned samples at 11025/s, silence 128) one
// after the other and keeps the symbol text of the whole reception (dot 0xA5,
// dash "-", one space after a letter, two after a word). Two detectors exist:
// the squelch detector, which compares each pair of samples with the squelch
// level, and the filter detector, which finds the tone, its level and the
// speed by itself.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace telvane {

// A stretch heard as tone, in samples from the start of the reception.
struct MarkSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0; // one past the last sample
    bool operator==(const MarkSpan&) const = default;
};

enum class DetectorKind { Squelch, Filter };

class KeyingDetector {
public:
    virtual ~KeyingDetector() = default;

    // Forgets the reception, as a capture begins.
    virtual void reset() = 0;
    // One buffer; the squelch level is read by the squelch detector only.
    virtual void processBuffer(std::span<const std::uint8_t> samples, std::int32_t noiseLevel) = 0;
    virtual const std::string& symbolText() const = 0;
    // How many leading bytes of the symbol text the last buffer left as they
    // were before it.
    virtual std::size_t unchangedPrefix() const = 0;
    // How many leading bytes of the symbol text are final: no later buffer
    // changes them. The squelch detector classifies everything anew with each
    // longest mark, so nothing of its text is final before the end.
    virtual std::size_t finalLength() const { return 0; }
    // The stretches of the reception the detector took as tone, in time order.
    virtual std::vector<MarkSpan> markSpans() const = 0;

protected:
    KeyingDetector() = default;
    KeyingDetector(const KeyingDetector&) = default;
    KeyingDetector& operator=(const KeyingDetector&) = default;
};

std::unique_ptr<KeyingDetector> makeKeyingDetector(DetectorKind kind);

} // namespace telvane
