#include "ReceivedTextDecoder.h"

namespace telvane {
namespace {

std::string Convert(std::string_view text, const TableLookup& lookup) {
    return MorseToTextOfText(text, lookup);
}

} // namespace

void ReceivedTextDecoder::Reset() {
    checkpoints_.clear();
    output_.clear();
}

const std::string& ReceivedTextDecoder::Decode(const std::string& text, std::size_t unchangedPrefix,
                                               const TableLookup& lookup) {
    while (!checkpoints_.empty() && checkpoints_.back().textEnd > unchangedPrefix)
        checkpoints_.pop_back();
    const Checkpoint from = checkpoints_.empty() ? Checkpoint{0, 0} : checkpoints_.back();
    output_.resize(from.outputEnd);
    // Converting text that ends with a space leaves no code pending, so the
    // two pieces convert apart exactly as they do together.
    const std::size_t lastSpace = text.rfind(' ');
    if (lastSpace != std::string::npos && lastSpace + 1 > from.textEnd) {
        output_ += Convert(
            std::string_view(text).substr(from.textEnd, lastSpace + 1 - from.textEnd), lookup);
        checkpoints_.push_back({lastSpace + 1, output_.size()});
    }
    const std::size_t tailStart = checkpoints_.empty() ? 0 : checkpoints_.back().textEnd;
    output_ += Convert(std::string_view(text).substr(tailStart), lookup);
    return output_;
}

} // namespace telvane
