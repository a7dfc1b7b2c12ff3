#pragma once
// The readable source of a code table, one line each:
//   start <code>        the start sign
//   end <code>          the end sign
//   <character> <code>  an entry, in the order of the lines
// A code is 1 to 8 symbols written "." (or "･") and "-". Blank lines and lines
// whose first word begins with "##" are ignored. A NUL character is an error
// anywhere (a table could not hold it). Lines are code page 932 here;
// the tool that reads a UTF-8 file converts them first.

#include "core/codetable/CodeRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace telvane {

class CodeTable;

struct TableSource {
    std::string startSign; // as symbols 0xA5 / '-'
    std::string endSign;
    std::vector<CodeEntry> entries;
};

struct SourceError {
    int line = 0; // counted from 1
    std::string message;
};

// A character listed a second time: lookups take the first one.
struct SourceDuplicate {
    int line = 0;
    int firstLine = 0;
    std::string character;
};

// Either the parsed source or the first malformed line; duplicates are
// warnings, not errors.
struct ParsedSource {
    std::optional<TableSource> table;
    SourceError error;
    std::vector<SourceDuplicate> duplicates;
};

ParsedSource parseTableSource(const std::vector<std::string>& lines);

// Writes the table through the table routines; false when the file cannot be
// created or written (the routines have shown their message, and an old file
// of that name is kept whole). Leaves no table open.
bool writeTableFile(CodeTable& table, const std::string& path, const TableSource& source);

} // namespace telvane
