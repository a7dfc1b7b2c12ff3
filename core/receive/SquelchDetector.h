#pragma once
// The keying detector and symbol classifier of the CW reception.
//
// The received sound becomes alternating runs of tone (marks) and silence
// (spaces): a pair of neighbouring samples is tone when its mean power exceeds
// the square of the squelch level. Every threshold of the classification is a
// fraction or a multiple of the longest mark so far, so the receiver follows
// the sender's speed; the whole symbol text is classified anew with the
// current longest mark after every buffer. Only the runs that changed are
// classified again, unless the longest mark itself changed: the text is byte
// for byte what a full rebuild gives, at a cost that does not grow with the
// length of the reception.

#include "core/receive/KeyingDetector.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvane {

struct KeyingRun {
    bool isMark = false;
    std::int32_t length = 0; // sample decisions counted in the run
    bool operator==(const KeyingRun&) const = default;
};

class SquelchDetector : public KeyingDetector {
public:
    // Empties the runs and sets the longest mark to 0, as a capture begins.
    void reset() override;

    // Runs the detector over one buffer (unsigned samples, silence 128) and
    // classifies the runs. Pairs are formed only inside the buffer.
    void processBuffer(std::span<const std::uint8_t> samples, std::int32_t noiseLevel) override;

    // Dot 0xA5, dash "-", one space after a letter, two after a word.
    const std::string& symbolText() const override { return text_; }
    // How many leading bytes of the symbol text the last buffer left as they
    // were before it.
    std::size_t unchangedPrefix() const override { return unchangedPrefix_; }
    // The mark runs, placed at the samples of the decisions that opened them.
    std::vector<MarkSpan> markSpans() const override;

    const std::vector<KeyingRun>& runList() const { return runs_; }
    std::int32_t longestMark() const { return longestMark_; }

    // The symbols of one run with a given longest mark.
    static std::string_view symbols(const KeyingRun& run, std::int32_t longestMark);

private:
    void touch(std::size_t run) { firstChanged_ = std::min(firstChanged_, run); }
    void classify();

    std::vector<KeyingRun> runs_;
    std::vector<std::uint64_t> runBegin_; // the sample of the decision that opened each run
    std::uint64_t samplesSeen_ = 0;       // samples of the earlier buffers
    std::int32_t longestMark_ = 0;
    std::string text_;
    std::vector<std::size_t> runStart_; // where each classified run's symbols begin
    std::int32_t classifiedWith_ = -1;  // the longest mark the text was built with
    std::size_t firstChanged_ = 0;
    std::size_t unchangedPrefix_ = 0;
};

} // namespace telvane
