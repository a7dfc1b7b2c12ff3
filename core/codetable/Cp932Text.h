#pragma once
// Characters of a code page 932 text: one byte, or two when the first is a
// Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC).

#include <string>
#include <string_view>
#include <vector>

namespace telvane {

// One string per character. Where a list comes from a wider text, an empty
// element stands for a character that code page 932 cannot represent.
using Cp932Chars = std::vector<std::string>;

bool isCp932LeadByte(unsigned char byte);
// A lead byte at the very end stands alone.
Cp932Chars splitCp932(std::string_view text);

// Calls f with each character of the text in turn, as splitCp932 splits it,
// without making a list.
template <typename F> void forEachCp932(std::string_view text, F&& f) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            isCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        f(text.substr(i, length));
        i += length;
    }
}

} // namespace telvane
