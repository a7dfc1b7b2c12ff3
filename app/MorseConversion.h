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

namespace telvane {

// Looks a key up in the open table (direction ByCharacter or ByCode) and gives
// the other half, or the empty text.
using TableLookup = std::function<std::string(const std::string& key, std::int32_t direction)>;

// Each character's code is preceded by one space; a missing character leaves the
// space alone, and a space of the text adds one more. "SOS" gives " ･･･ --- ･･･".
std::string TextToMorse(const Cp932Chars& text, const TableLookup& lookup);
// The same for a whole code page 932 text, without a list of its characters.
std::string TextToMorse(std::string_view text, const TableLookup& lookup);

// The first space after a code ends it and every further space yields a space;
// a code the table lacks yields nothing.
std::string MorseToText(const Cp932Chars& morse, const TableLookup& lookup);
std::string MorseToText(std::string_view morse, const TableLookup& lookup);

// The lookup of the process-wide open table.
TableLookup OpenTableLookup();

} // namespace telvane
