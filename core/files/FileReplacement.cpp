#include "core/files/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace telvane {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that a write would reach; that file need
// not exist yet. errno is set when a link cannot be read or loops.
bool resolveLinks(std::string path, std::string& resolved) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            resolved = path;
            return true;
        }
        std::string link(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

std::string randomSuffix() {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())
                                                                  << 32};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

} // namespace

FileReplacement::~FileReplacement() {
    abandon();
}

bool FileReplacement::fail(const std::string& what, int error) {
    error_ = what;
    if (error != 0)
        error_ += std::string(": ") + std::strerror(error);
    abandon();
    return false;
}

bool FileReplacement::begin(const std::string& path) {
    abandon();
    error_.clear();
    if (path.empty())
        return fail("no file name", 0);
    if (!resolveLinks(path, target_))
        return fail("cannot follow the link " + path, errno);
    struct stat info {};
    targetExists_ = ::stat(target_.c_str(), &info) == 0;
    if (!targetExists_ && errno != ENOENT)
        return fail("cannot reach " + target_, errno);
    if (targetExists_) {
        if (!S_ISREG(info.st_mode))
            return fail(target_ + " is not a regular file", 0);
        // No write bit at all is read-only for everyone, root included.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return fail(target_ + " is read-only", 0);
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            return fail(target_ + " is not writable", errno);
        targetMode_ = info.st_mode & 07777;
        targetUid_ = info.st_uid;
        targetGid_ = info.st_gid;
    }
    // A private file while it fills when it replaces one; a new target gets
    // the usual permissions (the umask applies).
    const mode_t mode = targetExists_ ? 0600 : 0666;
    const std::string stem = folderOf(target_) + "/." + baseName(target_) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = stem + randomSuffix();
        fd_ =
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    temporary_.clear();
    return fail("cannot create a file in " + folderOf(target_), error);
}

bool FileReplacement::write(const void* data, std::size_t size) {
    if (fd_ < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail("cannot write " + target_, put < 0 ? errno : ENOSPC);
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FileReplacement::commit() {
    if (fd_ < 0)
        return false;
    if (::fsync(fd_) != 0)
        return fail("cannot write " + target_, errno);
    if (targetExists_) {
        if (::fchmod(fd_, targetMode_) != 0)
            return fail("cannot set the permissions of " + target_, errno);
        // Keep the owner when root saves another user's file; a file system
        // without owners (a FAT stick) refuses, and the file is still saved.
        if (::geteuid() == 0 && ::fchown(fd_, targetUid_, targetGid_) != 0) {
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return fail("cannot write " + target_, error);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return fail("cannot replace " + target_, error);
    }
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

void FileReplacement::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool replaceFileContents(const std::string& path, std::string_view bytes, std::string* error) {
    FileReplacement file;
    const bool done = file.begin(path) && file.write(bytes.data(), bytes.size()) && file.commit();
    if (!done && error)
        *error = file.error();
    return done;
}

} // namespace telvane
