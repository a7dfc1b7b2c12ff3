#pragma once
// The process-wide code table: at most one table is open at a time, and every
// user closes a table left open before it opens its own.
//
// openTable and createTable show their own message box on failure and report it
// as true ("failed"); the record routines require an open table and throw
// TableStreamError when the file cannot be read or written.

#include "CodeRecord.h"
#include "CodeTableFile.h"

#include <cstdint>
#include <string>

namespace telvane {

inline constexpr std::int32_t ByCharacter = 0;
inline constexpr std::int32_t ByCode = 1;

bool openTable(const std::string& fileName);
// A created table's records are collected and replace the file of that name
// as a whole when the table is committed or closed; until then the old file
// stays as it was.
bool createTable(const std::string& fileName);
// Writes a created table over its file and closes it. On failure (a full disk)
// shows a message that names the file and says that its old content is kept,
// and returns true ("failed"). For an opened table it only closes.
bool commitTable();
// Commits a created table (see commitTable), then closes.
void closeTable();
// Closes without writing: a created table's old file stays as it was. For a
// save that could not be finished.
void dropTable();
bool tableIsOpen();
// Why the last openTable or createTable failed.
TableFailure tableOpenFailure();
// Counts past the 32-bit range are given as its largest value.
std::int32_t entryCount();
void readEntry(CodeEntry& entry, std::int32_t n);
void appendEntry(CodeEntry entry);
// Every direction other than ByCode looks up by character.
void findEntry(const std::string& key, std::int32_t direction, std::string& result);

} // namespace telvane
