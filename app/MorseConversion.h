#pragma once
// Text to Morse and Morse to text on code page 932 byte strings.
//
// The input arrives as a list of characters, each the code page 932 bytes of one
// character (one byte, or two after a lead byte). An empty element stands for a
// character that code page 932 cannot represent: it is a character missing from
// every table and never matches an entry.

#include "Cp932Text.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace telvane {

class CodeTable;

// Looks a key up in the open table (direction ByCharacter or ByCode) and gives
// the other half, or the empty text.
using TableLookup = std::function<std::string(const std::string& key, std::int32_t direction)>;

// Each character's code is preceded by one space; a missing character leaves the
// space alone, and a space of the text adds one more. "SOS" gives " ･･･ --- ･･･".
// A character without an entry of its own is sent as an operator sends it when the
// table has every part (OperatorForms.h), each part as a character of its own:
// "ガ" gives " ･-･･ ･･".
std::string textToMorse(const Cp932Chars& text, const TableLookup& lookup);
// The same, telling `skipped` of each character sent as nothing (neither held by
// the table nor replaceable by what it holds): its first element and the number
// of its elements (two for a half-width kana and its mark).
using SkippedCharacter = std::function<void(std::size_t first, std::size_t count)>;
std::string textToMorse(const Cp932Chars& text, const TableLookup& lookup,
                        const SkippedCharacter& skipped);
// The same for a whole code page 932 text, without a list of its characters.
std::string textToMorseOfText(std::string_view text, const TableLookup& lookup);

// The codes to sound for a text typed at once in real-time mode: the entry of the
// whole text; failing that, when the text is one character, the codes of what an
// operator sends for it; else none.
std::vector<std::string> typedCharacterCodes(const Cp932Chars& typed, const TableLookup& lookup);

// The first space after a code ends it and every further space yields a space;
// a code the table lacks yields nothing.
std::string morseToText(const Cp932Chars& morse, const TableLookup& lookup);
std::string morseToTextOfText(std::string_view morse, const TableLookup& lookup);

// The lookup of a table's open file; the table outlives the lookup.
TableLookup tableLookup(const CodeTable& table);

} // namespace telvane
