#pragma once
// The readable source of a code table, one line each:
//   start <code>        the start sign
//   end <code>          the end sign
//   <character> <code>  an entry, in the order of the lines
// A code is 1 to 8 symbols written "." (or "･") and "-". Blank lines and lines
// whose first word begins with "##" are ignored. Lines are code page 932 here;
// the tool that reads a UTF-8 file converts them first.

#include "CodeRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace telvane {

struct TableSource {
    std::string startSign; // as symbols 0xA5 / '-'
    std::string endSign;
    std::vector<CodeEntry> entries;
};

struct SourceError {
    int line = 0; // counted from 1
    std::string message;
};

// Either the parsed source or the first malformed line.
struct ParsedSource {
    std::optional<TableSource> table;
    SourceError error;
};

ParsedSource ParseTableSource(const std::vector<std::string>& lines);

// Writes the table through the table routines; false when the file cannot be
// created (CreateTable has shown its message). Leaves no table open.
bool WriteTableFile(const std::string& path, const TableSource& source);

} // namespace telvane
