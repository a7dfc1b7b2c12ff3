#pragma once
// A received text as it grows, told apart into the text that is final and the
// provisional tail. The detector says how much of its symbol text is final;
// that text is decoded once, up to its last space (where no code is pending),
// and handed out as it is added; the symbols after it are decoded anew into
// the tail at every step. The final text handed out, followed by the last
// tail, is always the decode of the whole symbol text.

#include "core/conversion/MorseConversion.h"

#include <cstddef>
#include <string>

namespace telvane {

// The block in which a live reception takes the sound: 95 ms at 11025/s, so
// that 21 make the two seconds of a squelch buffer.
inline constexpr std::size_t kLiveBlockSamples = 1050;

class LiveText {
public:
    struct Step {
        std::string finalAdded; // final text since the last step
        std::string pending;    // the provisional tail now
        bool changed = false;   // text was added or the tail differs from the last step's
    };

    // Forgets the reception.
    void reset();
    // The detector's symbol text, of which the first `finalLength` bytes are
    // final. An end of the reception makes all of it final. With a switch
    // table, the final text remembers which table it ended in.
    Step update(const std::string& symbols, std::size_t finalLength, const TableLookup& lookup,
                bool ended = false, const SwitchTable* switchTable = nullptr);

    // The symbols decoded into final text so far.
    std::size_t finalSymbols() const { return finalSymbols_; }

private:
    std::size_t finalSymbols_ = 0;
    TableInUse inUse_ = TableInUse::Selected; // where the final text ended
    std::string pending_;
};

} // namespace telvane
