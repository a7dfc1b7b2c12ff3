#include "core/receive/ReceivedTextDecoder.h"

namespace telvane {
namespace {

std::string convert(std::string_view text, const TableLookup& lookup,
                    const SwitchTable* switchTable, TableInUse& inUse) {
    return morseToTextOfText(text, lookup, switchTable, &inUse);
}

} // namespace

void ReceivedTextDecoder::reset() {
    checkpoints_.clear();
    output_.clear();
}

const std::string& ReceivedTextDecoder::decode(const std::string& text, std::size_t unchangedPrefix,
                                               const TableLookup& lookup,
                                               const SwitchTable* switchTable) {
    while (!checkpoints_.empty() && checkpoints_.back().textEnd > unchangedPrefix)
        checkpoints_.pop_back();
    const Checkpoint from =
        checkpoints_.empty() ? Checkpoint{0, 0, TableInUse::Selected} : checkpoints_.back();
    output_.resize(from.outputEnd);
    TableInUse inUse = from.inUse;
    // Converting text that ends with a space leaves no code pending, so the
    // two pieces convert apart exactly as they do together.
    // Checkpoints every few dozen bytes, not only at the end: a detector may
    // revise the last seconds of its text, and the next decode starts from the
    // last checkpoint before them.
    const std::size_t lastSpace = text.rfind(' ');
    std::size_t start = from.textEnd;
    while (lastSpace != std::string::npos && lastSpace + 1 > start) {
        constexpr std::size_t kCheckpointEvery = 64;
        std::size_t end = text.find(' ', start + kCheckpointEvery);
        end = end == std::string::npos || end > lastSpace ? lastSpace + 1 : end + 1;
        output_ +=
            convert(std::string_view(text).substr(start, end - start), lookup, switchTable, inUse);
        checkpoints_.push_back({end, output_.size(), inUse});
        start = end;
    }
    const std::size_t tailStart = checkpoints_.empty() ? 0 : checkpoints_.back().textEnd;
    // The tail may be revised by the next buffer: its table is not kept.
    TableInUse tailInUse = checkpoints_.empty() ? TableInUse::Selected : checkpoints_.back().inUse;
    output_ += convert(std::string_view(text).substr(tailStart), lookup, switchTable, tailInUse);
    return output_;
}

} // namespace telvane
