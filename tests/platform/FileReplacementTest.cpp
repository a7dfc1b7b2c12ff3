/*
 * Checks that replacing a file is all or nothing: the target holds either the complete new content
 * or its old bytes, and no extra file stays in the folder. Each test works in its own temporary
 * folder and compares content, permission bits or the list of names afterwards. Both the one-call
 * ReplaceFileContents and the stepwise FileReplacement are exercised.
 */
#include "FileReplacement.h"
#include "FileSizeLimit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace telvane;
using telvane::test::TempDir;
namespace fs = std::filesystem;

using telvane::test::ReadText;
using telvane::test::WriteText;

namespace {

unsigned Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100640 becomes 0640.
    // A failed stat leaves the zeroed struct, so the result is 0.
    return info.st_mode & 07777;
}

// Only the named files are in the folder: no new file is left behind.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives no fixed order, so the lists are compared sorted.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacement, ReplacesTheContentAndKeepsThePermissionBits) {
    TempDir dir;
    const std::string path = dir.file("T.CWD");
    WriteText(path, "old content");
    ::chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(path, "new", &error)) << error;
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"T.CWD"});
}

TEST(FileReplacement, CreatesANewFile) {
    TempDir dir;
    // The explicit length 3 keeps the zero byte and what follows it; a plain literal would end at
    // "a". The error argument may be left out.
    ASSERT_TRUE(ReplaceFileContents(dir.file("new.wav"), std::string("a\0b", 3)));
    EXPECT_EQ(ReadText(dir.file("new.wav")), std::string("a\0b", 3));
}

TEST(FileReplacement, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.file("T.CWD");
    const std::string old(1000, 'o');
    WriteText(path, old);
    std::string error;
    {
        // The 8016 new bytes exceed the 4096 limit, while the 1000 old ones fit below it.
        test::FileSizeLimit fullDisk(4096);
        EXPECT_FALSE(ReplaceFileContents(path, std::string(8016, 'n'), &error));
    }
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadText(path), old);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"T.CWD"});
}

TEST(FileReplacement, AnAbandonedReplacementLeavesNothing) {
    TempDir dir;
    const std::string path = dir.file("rec.wav");
    WriteText(path, "old");
    {
        // Begin and Write succeed, but the object goes out of scope without being completed, which
        // must discard the new content.
        FileReplacement file;
        ASSERT_TRUE(file.Begin(path));
        ASSERT_TRUE(file.Write("new", 3));
    }
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"rec.wav"});
}

TEST(FileReplacement, ALinkIsWrittenThroughAndStays) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    WriteText(dir.file("real/TLV.INI"), "old");
    // A relative link target is resolved from the link's own folder, not from the current one.
    fs::create_symlink("real/TLV.INI", dir.path() / "TLV.INI");
    ASSERT_TRUE(ReplaceFileContents(dir.file("TLV.INI"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "TLV.INI"));
    EXPECT_EQ(ReadText(dir.file("real/TLV.INI")), "new");
    // A dangling link creates the file it names.
    fs::create_symlink("real/made.wav", dir.path() / "made.wav");
    ASSERT_TRUE(ReplaceFileContents(dir.file("made.wav"), "x"));
    EXPECT_EQ(ReadText(dir.file("real/made.wav")), "x");
}

TEST(FileReplacement, RefusedTargetsStayAsTheyWere) {
    TempDir dir;
    WriteText(dir.file("readonly"), "keep");
    ::chmod(dir.file("readonly").c_str(), 0444);
    WriteText(dir.file("file"), "");
    fs::create_directory(dir.path() / "folder");
    // A link to itself can never be resolved.
    fs::create_symlink("loop", dir.path() / "loop");
    const char* targets[] = {"readonly", "folder", "missing/x", "file/x", "loop", ""};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        std::string error;
        // The empty target is passed as an empty path, not joined to the folder's name.
        EXPECT_FALSE(ReplaceFileContents(*target ? dir.file(target) : "", "new", &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(ReadText(dir.file("readonly")), "keep");
    // The missing folder must not have been created either.
    EXPECT_EQ((std::vector<std::string>{"file", "folder", "loop", "readonly"}), Names(dir));
}

} // namespace
