#include "core/codetable/Cp932Text.h"

namespace telvane {

bool isCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

Cp932Chars splitCp932(std::string_view text) {
    Cp932Chars chars;
    forEachCp932(text, [&](std::string_view c) { chars.emplace_back(c); });
    return chars;
}

} // namespace telvane
