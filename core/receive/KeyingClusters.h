#pragma once
// The timing of keyed runs for the filter detector: the marks and gaps around
// a run, each sorted into two clusters (dot and dash; element gap and the
// longer gaps, those split again into letter and word gaps), give the limits
// a run is classified by. Timing errors grow with the length, so clusters are
// split in the log and limits lie as many deviations from either centre.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace telvane {

// One mark or gap as the detector cut it.
struct KeyedRun {
    bool mark = false;
    std::int32_t length = 0;     // decisions at the reduced rate
    std::uint64_t endSample = 0; // where the run ended in the input, delay removed
    std::uint64_t endStep = 0;   // the decision after its last, counted from the start
    bool leading = false;        // the silence before the first mark: no gap of the keying
    double rise_db = 0;          // a mark: the threshold it rose through
    bool clear = false;          // a mark: its peak lies far above the noise
    bool timed = true;           // a mark: loud enough that noise seldom makes one like it
    bool heard = true;           // a mark: loud enough to be printed
};

// Limits between the clusters, in decisions.
struct KeyingTiming {
    double dot = 0;
    double dashFrom = 0;    // a mark above is a dash
    double carrierFrom = 0; // a mark above is no element at all
    double letterFrom = 0;  // a gap above ends a letter
    double wordFrom = 0;    // a gap above ends a word
    bool apart = false;     // both marks and gaps fell into two clusters
    // dot, dash, element gap, letter gap, word gap
    std::array<double, 5> centres{};
};

// The timing of runs [from, to); `dot` (in decisions) where the runs tell none.
KeyingTiming timingOver(const std::deque<KeyedRun>& runs, std::size_t from, std::size_t to,
                        double dot);
// How far runs [from, to) lie from the nearest centres of `timing`, summed in the log.
double misfitOf(const std::deque<KeyedRun>& runs, std::size_t from, std::size_t to,
                const KeyingTiming& timing);
// A run's symbols: a dot or a dash, nothing for a carrier; a gap's letter or
// word space, or nothing.
std::string_view symbolsOf(const KeyedRun& run, const KeyingTiming& timing);

} // namespace telvane
