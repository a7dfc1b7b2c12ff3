/*
 * Sorts pairs of neighbouring samples into runs of tone and silence, then turns the runs into
 * dots, dashes and spaces. Each buffer extends, adds or merges runs at the end of the list, and
 * the text is rebuilt from the earliest run touched, or wholly once the longest mark has grown.
 */
#include "core/receive/SquelchDetector.h"

#include "core/codetable/CodeRecord.h"

#include <algorithm>

namespace telvane {

void SquelchDetector::reset() {
    *this = SquelchDetector();
}

void SquelchDetector::processBuffer(std::span<const std::uint8_t> samples,
                                    std::int32_t noiseLevel) {
    if (samples.empty())
        return;
    if (runs_.empty()) {
        // The opening run starts at length 0, so markSpans() skips it if no tone decision follows.
        runs_.push_back({samples[0] != 128, 0});
        runBegin_.push_back(samplesSeen_);
        touch(0);
    }
    // Comparing sums avoids a division: at level 10 the bound is 200, so deviations 10 and 11
    // (221) are tone, 10 and 10 are not.
    const std::int64_t threshold = 2 * std::int64_t{noiseLevel} * noiseLevel;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const std::int64_t d1 = std::int64_t{samples[i]} - 128;
        const std::int64_t d2 = std::int64_t{samples[i + 1]} - 128;
        const bool tone = d1 * d1 + d2 * d2 > threshold;
        KeyingRun& last = runs_.back();
        if (!tone) {
            if (last.isMark) {
                runs_.push_back({false, 0});
                runBegin_.push_back(samplesSeen_ + i);
            } else
                ++last.length;
        } else if (!last.isMark) {
            // A short dropout inside a tone becomes part of the mark before it.
            if (6 * std::int64_t{last.length} < longestMark_) {
                // With a longest mark of 600, a gap of 99 is absorbed and one of 100 stands. A
                // longest mark above 0 guarantees a mark before this gap.
                runs_[runs_.size() - 2].length += last.length;
                runs_.pop_back();
                runBegin_.pop_back();
            } else {
                runs_.push_back({true, 0});
                runBegin_.push_back(samplesSeen_ + i);
            }
        } else {
            ++last.length;
            longestMark_ = std::max(longestMark_, last.length);
        }
        touch(runs_.size() - 1);
    }
    samplesSeen_ += samples.size();
    classify();
}

std::vector<MarkSpan> SquelchDetector::markSpans() const {
    std::vector<MarkSpan> spans;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        if (!runs_[r].isMark || runs_[r].length == 0)
            continue;
        const std::uint64_t end = r + 1 < runs_.size() ? runBegin_[r + 1] : samplesSeen_;
        spans.push_back({runBegin_[r], end});
    }
    return spans;
}

std::string_view SquelchDetector::symbols(const KeyingRun& run, std::int32_t longestMark) {
    const std::int64_t length = run.length;
    const std::int64_t longest = longestMark;
    static const std::string dot(1, kDot);
    if (run.isMark) {
        // With a longest mark of 600, 301 gives a dash, 3 to 300 a dot, less nothing.
        if (2 * length > longest)
            return "-";
        if (300 * length > longest)
            return dot;
        return {};
    }
    if (2 * length >= longest)
        return length > 2 * longest ? "  " : " ";
    return {};
}

void SquelchDetector::classify() {
    std::size_t from = longestMark_ == classifiedWith_ ? firstChanged_ : 0;
    from = std::min(from, runStart_.size());
    unchangedPrefix_ = from < runStart_.size() ? runStart_[from] : text_.size();
    text_.resize(unchangedPrefix_);
    runStart_.resize(from);
    for (std::size_t r = from; r < runs_.size(); ++r) {
        runStart_.push_back(text_.size());
        text_ += symbols(runs_[r], longestMark_);
    }
    classifiedWith_ = longestMark_;
    // touch() only lowers this index, so it restarts past the last run.
    firstChanged_ = runs_.size();
}

} // namespace telvane
