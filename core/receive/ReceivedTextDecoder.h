#pragma once
// Decodes a received symbol text that grows buffer by buffer. The decode is
// the Morse to text conversion; the decoder keeps the output of the text up to
// the last space it saw, and when told how much of the text is unchanged it
// converts only the rest. The output is byte for byte that of converting the
// whole text. With a switch table the decoder also keeps which table each
// checkpoint stands in, so a contact that went over to Wabun stays there.

#include "core/conversion/MorseConversion.h"

#include <string>
#include <vector>

namespace telvane {

class ReceivedTextDecoder {
public:
    // Forgets everything: the next decode converts the whole text.
    void reset();
    // unchangedPrefix: leading bytes of `text` that equal the text of the last
    // decode (0 when unknown).
    // The switch table, when given, must be the same from one decode to the
    // next until a reset.
    const std::string& decode(const std::string& text, std::size_t unchangedPrefix,
                              const TableLookup& lookup, const SwitchTable* switchTable = nullptr);

private:
    struct Checkpoint {
        std::size_t textEnd;   // just after a space: no code is pending there
        std::size_t outputEnd; // the output of the text before textEnd
        TableInUse inUse;      // the table the text after textEnd begins in
    };
    std::vector<Checkpoint> checkpoints_;
    std::string output_;
};

} // namespace telvane
