/*
 * Stores a code table as fixed-size records in one file, held through a locked descriptor. Open
 * and Create both pass their descriptor to Acquire, which keeps it in fd_ or closes it; from then
 * on fd_ tells whether a table is held. Records are read and written at offsets worked out from
 * their number or the file's end, and failures there throw TableStreamError. Find is built on
 * RecordCount and ReadRecord, so it can throw as they do.
 */
#include "CodeTableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvane {
namespace {

constexpr char kReadError[] = "ストリーム読み込みエラー";
constexpr char kWriteError[] = "ストリーム書き込みエラー";

// Repeats pread until the whole size has arrived, since one call may return less. End of file
// counts as failure, so a partial record is never passed on as a whole one.
bool ReadFully(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, buffer, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

} // namespace

CodeTableFile::~CodeTableFile() {
    Close();
}

// Takes ownership of fd, even when it refuses it. LOCK_NB makes a table held elsewhere fail at
// once instead of waiting, and as flock belongs to each separate open, a second open in this
// process is refused too.
bool CodeTableFile::Acquire(int fd) {
    struct stat info {};
    // A file without any write permission is read-only for every user, root
    // included, as the read-only attribute is on other systems.
    const bool usable = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                        ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!usable) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool CodeTableFile::Open(const std::string& path) {
    Close();
    return Acquire(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

bool CodeTableFile::Create(const std::string& path) {
    Close();
    // Truncate only once the file is ours, so a table held elsewhere stays whole.
    if (!Acquire(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)))
        return false;
    if (::ftruncate(fd_, 0) != 0) {
        Close();
        return false;
    }
    return true;
}

void CodeTableFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_); // releases the lock
        fd_ = -1;
    }
}

std::int32_t CodeTableFile::RecordCount() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        throw TableStreamError(kReadError);
    // The division drops an incomplete record at the end of the file.
    return static_cast<std::int32_t>(info.st_size / kRecordSize);
}

CodeRecord CodeTableFile::ReadRecord(std::int32_t n) const {
    CodeRecord record{};
    // Record 1 lies at offset 0 and record 3 at 2 * kRecordSize. The cast to off_t comes before
    // the multiplication, so large offsets are not computed in 32 bits.
    if (fd_ < 0 || n < 1 ||
        !ReadFully(fd_, record.data(), record.size(), static_cast<off_t>(n - 1) * kRecordSize))
        throw TableStreamError(kReadError);
    return record;
}

void CodeTableFile::AppendRecord(const CodeRecord& record) {
    if (fd_ < 0)
        throw TableStreamError(kWriteError);
    // If the seek fails, end is -1 and the loop is skipped; written then stays 0 and the check
    // below throws.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    std::size_t written = 0;
    while (end >= 0 && written < record.size()) {
        const ssize_t put =
            ::pwrite(fd_, record.data() + written, record.size() - written, end + written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += static_cast<std::size_t>(put);
    }
    if (written != record.size())
        throw TableStreamError(kWriteError);
}

std::string CodeTableFile::Find(const std::string& key, FindDirection direction) const {
    if (key.empty())
        return {};
    const std::int32_t count = RecordCount();
    // Records 1 and 2 hold the start and end signs, so they never match; a table of two records
    // gives the empty text.
    for (std::int32_t n = 3; n <= count; ++n) {
        const CodeRecord record = ReadRecord(n);
        if (direction == FindDirection::ByCode) {
            if (CodeText(RecordCode(record)) == key)
                return RecordCharacter(record);
        } else if (RecordCharacter(record) == key) {
            return CodeText(RecordCode(record));
        }
    }
    return {};
}

} // namespace telvane
