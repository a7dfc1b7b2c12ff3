#pragma once
// Code page 932 for the characters that the operator forms deal with: ASCII,
// half-width katakana, hiragana, katakana, the full-width forms of ASCII and the
// kana marks and punctuation. Other characters are not covered here.

#include <string>
#include <string_view>

namespace telvane {

// The code page 932 bytes of a character, or the empty text when it is not
// covered.
std::string encodeKanaCp932(char32_t character);

// The character of one code page 932 character (one or two bytes), or 0 when it
// is not covered.
char32_t decodeKanaCp932(std::string_view bytes);

} // namespace telvane
