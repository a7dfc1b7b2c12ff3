#pragma once
// One code table file held open for reading and writing with no sharing: while
// it is held, no other opener, in this process or another, can open it.

#include "CodeRecord.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace telvane {

// A read or write of an open table that failed; it ends the handler that asked.
class TableStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FindDirection : std::int32_t { ByCharacter = 0, ByCode = 1 };

class CodeTableFile {
public:
    CodeTableFile() = default;
    ~CodeTableFile();
    CodeTableFile(const CodeTableFile&) = delete;
    CodeTableFile& operator=(const CodeTableFile&) = delete;

    // Both return false when the file cannot be had (missing, a directory,
    // read-only, held by another opener); nothing is held then.
    bool Open(const std::string& path);
    bool Create(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    std::int32_t RecordCount() const;
    // Record n, counted from 1. Throws TableStreamError past the end.
    CodeRecord ReadRecord(std::int32_t n) const;
    void AppendRecord(const CodeRecord& record);
    // Scans the entries (record 3 onward) in file order; the first match gives
    // the other half, no match or an empty key the empty text.
    std::string Find(const std::string& key, FindDirection direction) const;

private:
    bool Acquire(int fd);
    int fd_ = -1;
};

} // namespace telvane
