#pragma once
// Code page 932 at the edge between Qt's UTF-16 texts and the core's bytes.

#include "Cp932Text.h"

#include <QString>
#include <string>

namespace telvane {

// One element per UTF-16 unit; a unit that code page 932 cannot represent
// becomes an empty element, which matches nothing in a table.
Cp932Chars ToCp932Chars(const QString& text);

// A whole text; characters without a code page 932 form are left out.
std::string ToCp932(const QString& text);
QString FromCp932(const std::string& bytes);

// UTF-8 (command line, files) to code page 932 and back. ToCp932Strict gives
// false when a character has no code page 932 form.
bool ToCp932Strict(const QString& text, std::string& bytes);

} // namespace telvane
