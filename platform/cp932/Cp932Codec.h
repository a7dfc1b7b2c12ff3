#pragma once
// Code page 932 at the edge between Qt's UTF-16 texts and the core's bytes.

#include "core/codetable/Cp932Text.h"

#include <QString>
#include <string>
#include <vector>

namespace telvane {

// One element per UTF-16 unit; a unit that code page 932 cannot represent
// becomes an empty element, which matches nothing in a table.
Cp932Chars toCp932Chars(const QString& text);

// A text to be sent as Morse, one element per character (a surrogate pair is one).
// A kana followed by a combining voiced or semi-voiced mark is composed (カ and
// U+3099 give ガ). A character without a code page 932 form whose decomposition
// has one, once the combining marks are the marks ゛ ゜ of their own, becomes one
// element of those characters (ゔ gives "う゛"); any other such character becomes an
// empty element. With `starts`, also where each element's character begins in
// the text, and the text's size after the last.
Cp932Chars toCp932TextChars(const QString& text, std::vector<qsizetype>* starts = nullptr);

// A whole text; characters without a code page 932 form are left out.
std::string toCp932(const QString& text);
QString fromCp932(const std::string& bytes);

// UTF-8 (command line, files) to code page 932 and back. toCp932Strict gives
// false when a character has no code page 932 form.
bool toCp932Strict(const QString& text, std::string& bytes);

} // namespace telvane
