#pragma once
// The process-wide code table: at most one table is open at a time, and every
// user closes a table left open before it opens its own.
//
// OpenTable and CreateTable show their own message box on failure and report it
// as true ("failed"); the record routines require an open table and throw
// TableStreamError when the file cannot be read or written.

#include "CodeRecord.h"
#include "CodeTableFile.h"

#include <cstdint>
#include <string>

namespace telvane {

inline constexpr std::int32_t ByCharacter = 0;
inline constexpr std::int32_t ByCode = 1;

bool OpenTable(const std::string& fileName);
bool CreateTable(const std::string& fileName);
void CloseTable();
bool TableIsOpen();
std::int32_t EntryCount();
void ReadEntry(CodeEntry& entry, std::int32_t n);
void AppendEntry(CodeEntry entry);
// Every direction other than ByCode looks up by character.
void FindEntry(const std::string& key, std::int32_t direction, std::string& result);

} // namespace telvane
