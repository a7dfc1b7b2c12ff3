#include "core/receive/LiveText.h"

#include <algorithm>

namespace telvane {

void LiveText::reset() {
    finalSymbols_ = 0;
    inUse_ = TableInUse::Selected;
    pending_.clear();
}

LiveText::Step LiveText::update(const std::string& symbols, std::size_t finalLength,
                                const TableLookup& lookup, bool ended,
                                const SwitchTable* switchTable) {
    Step step;
    finalLength = std::min(finalLength, symbols.size());
    // The final symbols end where a space closes a code: what follows cannot
    // change their decode.
    std::size_t cut = ended ? symbols.size() : finalSymbols_;
    if (!ended && finalLength > finalSymbols_) {
        const std::size_t space = symbols.rfind(' ', finalLength - 1);
        if (space != std::string::npos && space >= finalSymbols_)
            cut = space + 1;
    }
    if (cut > finalSymbols_) {
        step.finalAdded = morseToTextOfText(
            std::string_view(symbols).substr(finalSymbols_, cut - finalSymbols_), lookup,
            switchTable, &inUse_);
        finalSymbols_ = cut;
    }
    TableInUse tailInUse = inUse_;
    step.pending = morseToTextOfText(std::string_view(symbols).substr(finalSymbols_), lookup,
                                     switchTable, &tailInUse);
    step.changed = !step.finalAdded.empty() || step.pending != pending_;
    pending_ = step.pending;
    return step;
}

} // namespace telvane
