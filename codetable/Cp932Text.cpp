/*
 * Splits CP932 text into characters of one or two bytes, so that 0x82 0xA0 0x41 gives two; a lead
 * byte ending the text stands alone.
 */
#include "Cp932Text.h"

namespace telvane {

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

Cp932Chars SplitCp932(std::string_view text) {
    Cp932Chars chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        chars.emplace_back(text.substr(i, length));
        i += length;
    }
    return chars;
}

} // namespace telvane
