#include "core/files/FileReplacement.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace telvane;
using telvane::test::TempDir;
namespace fs = std::filesystem;

using telvane::test::readText;
using telvane::test::writeText;

namespace {

unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Only the named files are in the folder: no new file is left behind.
std::vector<std::string> namesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacement, ReplacesTheContentAndKeepsThePermissionBits) {
    TempDir dir;
    const std::string path = dir.file("T.CWD");
    writeText(path, "old content");
    ::chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(replaceFileContents(path, "new", &error)) << error;
    EXPECT_EQ(readText(path), "new");
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"T.CWD"});
}

TEST(FileReplacement, CreatesANewFile) {
    TempDir dir;
    ASSERT_TRUE(replaceFileContents(dir.file("new.wav"), std::string("a\0b", 3)));
    EXPECT_EQ(readText(dir.file("new.wav")), std::string("a\0b", 3));
}

TEST(FileReplacement, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.file("T.CWD");
    const std::string old(1000, 'o');
    writeText(path, old);
    std::string error;
    {
        test::FileSizeLimit fullDisk(4096);
        EXPECT_FALSE(replaceFileContents(path, std::string(8016, 'n'), &error));
    }
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(readText(path), old);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"T.CWD"});
}

TEST(FileReplacement, AnAbandonedReplacementLeavesNothing) {
    TempDir dir;
    const std::string path = dir.file("rec.wav");
    writeText(path, "old");
    {
        FileReplacement file;
        ASSERT_TRUE(file.begin(path));
        ASSERT_TRUE(file.write("new", 3));
    }
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"rec.wav"});
}

TEST(FileReplacement, ALinkIsWrittenThroughAndStays) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    writeText(dir.file("real/TLV.INI"), "old");
    fs::create_symlink("real/TLV.INI", dir.path() / "TLV.INI");
    ASSERT_TRUE(replaceFileContents(dir.file("TLV.INI"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "TLV.INI"));
    EXPECT_EQ(readText(dir.file("real/TLV.INI")), "new");
    // A dangling link creates the file it names.
    fs::create_symlink("real/made.wav", dir.path() / "made.wav");
    ASSERT_TRUE(replaceFileContents(dir.file("made.wav"), "x"));
    EXPECT_EQ(readText(dir.file("real/made.wav")), "x");
}

TEST(FileReplacement, RefusedTargetsStayAsTheyWere) {
    TempDir dir;
    writeText(dir.file("readonly"), "keep");
    ::chmod(dir.file("readonly").c_str(), 0444);
    writeText(dir.file("file"), "");
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink("loop", dir.path() / "loop");
    const char* targets[] = {"readonly", "folder", "missing/x", "file/x", "loop", ""};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        std::string error;
        EXPECT_FALSE(replaceFileContents(*target ? dir.file(target) : "", "new", &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(readText(dir.file("readonly")), "keep");
    EXPECT_EQ((std::vector<std::string>{"file", "folder", "loop", "readonly"}), namesIn(dir));
}

} // namespace
