#pragma once

#include "core/codetable/CodeRecord.h"
#include "core/codetable/CodeTableFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvane {

class LoadedTable;

inline constexpr std::int32_t ByCharacter = 0;
inline constexpr std::int32_t ByCode = 1;

// The table that the program's commands read and write: at most one file is
// held at a time, and every user closes a table left open before it opens its
// own. One instance serves the whole program (the start-up owns it and hands it
// to the windows), so that a table one window left open is not refused to
// another as held.
//
// open and create show their own message box on failure and report it as true
// ("failed"); the record routines require an open table and throw
// TableStreamError when the file cannot be read or written.
class CodeTable {
public:
    bool open(const std::string& fileName);
    // A created table's records are collected and replace the file of that
    // name as a whole when the table is committed or closed; until then the old
    // file stays as it was.
    bool create(const std::string& fileName);
    // Writes a created table over its file and closes it. On failure (a full
    // disk) shows a message that names the file and says that its old content
    // is kept, and returns true ("failed"). For an opened table it only closes.
    bool commit();
    // Commits a created table (see commit), then closes.
    void close();
    // Closes without writing: a created table's old file stays as it was. For a
    // save that could not be finished.
    void drop();
    bool isOpen() const { return file_.isOpen(); }
    // Why the last open or create failed.
    TableFailure openFailure() const { return file_.failure(); }
    // Counts past the 32-bit range are given as its largest value.
    std::int32_t entryCount() const;
    void readEntry(CodeEntry& entry, std::int32_t n) const;
    void appendEntry(CodeEntry entry);
    // Every direction other than ByCode looks up by character.
    void findEntry(const std::string& key, std::int32_t direction, std::string& result) const;
    // The codes of all records, the start and end signs among them (dots
    // 0xA5, dashes "-"); none for a table larger than any character set.
    std::vector<std::string> signs() const;

private:
    const CodeTableFile& opened() const;
    CodeTableFile& opened();
    CodeTableFile file_;
};

// Why an open or create failed, in a few words for the user; `detail` is the
// system's own reason where there is one.
std::string tableFailureReason(TableFailure failure, const std::string& detail = {});

// Why a table file cannot be a table at all: shorter than its two signs, or a
// length that is not whole records. None for a file of a sound size, and for a
// path that is no regular file (opening it says why).
std::optional<std::string> tableSizeDefect(const std::string& path);

// The signs a text is read with: the table's, and the switch table's when it
// switches (null: it does not).
std::vector<std::string> readingSigns(const CodeTable& table, const LoadedTable* switchTable);

} // namespace telvane
