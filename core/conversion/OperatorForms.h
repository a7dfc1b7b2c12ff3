#pragma once
// What an operator sends for a character that the table has no entry for.
//
// Wabun has no codes for voiced, semi-voiced or small kana, and a table cannot
// hold a code of two characters: operators send ガ as カ then ゛, パ as ハ then ゜,
// ッ as ツ, and a half-width or full-width form as the form the table knows. Here a
// character without an entry of its own is replaced by those characters, when the
// table has every one of them:
//   voiced kana       ガ → カ゛, が → か゛, ヴ → ウ゛
//   semi-voiced kana  パ → ハ゜, ぽ → ほ゜
//   small kana        ッ → ツ, ャ → ヤ, ヮ → ワ, ヵ → カ, ヶ → ケ, ぁ → あ
//   half-width        ｱ → ア, ﾞ → ゛, ﾟ → ゜, and ｶﾞ written as two characters → ガ
//   full-width ASCII  Ａ → A, １ → 1, ？ → ?
// The replacement is repeated until the table knows the characters (ｯ → ッ → ツ).
// A character that has an entry of its own is always sent with that entry.

#include "core/conversion/MorseConversion.h"

#include <string>
#include <vector>

namespace telvane {

// True when the characters first and second (code page 932) are a half-width
// katakana followed by the half-width voiced or semi-voiced mark.
bool isHalfWidthPair(const std::string& first, const std::string& second);

// The codes to send for one character of a text, in order: its own entry, or the
// entries of what an operator sends for it; none when the table lacks any of
// those. A character is one element of a text (several code page 932 characters
// in one element stand for one character written in parts), or a half-width
// pair given as its two elements.
std::vector<std::string> characterCodes(const Cp932Chars& character, const TableLookup& lookup);

} // namespace telvane
