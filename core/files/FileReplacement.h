#pragma once
// Replaces a whole file so that it is never seen half-written: the new content
// goes to a new file with a unique name in the same folder, is flushed to disk,
// takes the old file's permission bits and is then renamed over the target. On
// any failure the new file is removed and the old one stays byte for byte as it
// was. A target that is a symbolic link is written through to the file it
// points to, and the link stays.

#include <cstddef>
#include <string>
#include <string_view>

namespace telvane {

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement(); // abandons an uncommitted replacement
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Checks the target and creates the new file beside it. Refused: a target
    // that is not a regular file, one without write permission (a file without
    // any write bit counts as read-only, as the table routines treat it), a
    // folder where no file can be created.
    bool begin(const std::string& path);
    bool write(const void* data, std::size_t size);
    // Flushes, sets the permission bits and renames; false when any step fails,
    // and then the old file is untouched and the new one gone.
    bool commit();
    // Removes the new file; the target is not touched.
    void abandon();

    bool active() const { return fd_ >= 0; }
    // The file that is (or would be) replaced: the target after its links.
    const std::string& targetPath() const { return target_; }
    // Why the last step failed, in a few words (English, for logs and the CLI).
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what, int error);

    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    std::string error_;
    bool targetExists_ = false;
    unsigned targetMode_ = 0;
    unsigned targetUid_ = 0;
    unsigned targetGid_ = 0;
};

// The whole file in one call; `error` (when given) receives the reason.
bool replaceFileContents(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

} // namespace telvane
