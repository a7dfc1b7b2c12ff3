/*
 * Checks how the program's folder is made ready: prepareWorkingFolder() creates it if needed and
 * copies the bundled tables in, but only when holdsCodeTable() would find no table there. The
 * result says whether the folder can be used, which files were placed and what went wrong. These
 * are separate answers, as a folder can be usable while a problem is reported.
 */
#include "core/settings/WorkingFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace telvane;
namespace fs = std::filesystem;

using telvane::test::readText;
using telvane::test::writeText;

namespace {

// The order of a directory iterator is unspecified, so the names are sorted for comparison. The
// sort goes by byte value, which puts TLV.INI before english.cwd.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Stands in for <prefix>/share/telvane/tables.
struct Bundle {
    test::TempDir dir;
    // README lacks the table ending, so it must never turn up among the placed files.
    Bundle() {
        writeText(dir.path() / "JAPANESE.CWD", "japanese table");
        writeText(dir.path() / "ENGLISH.CWD", "english table");
        writeText(dir.path() / "README", "not a table");
    }
};

} // namespace

TEST(WorkingFolder, TablesAreCountedAsTheLanguageListCountsThem) {
    // Only the ending counts, in any mix of case, so a bare .CWD is a table while CWD without the
    // dot is not.
    const struct {
        const char* name;
        bool isTable;
    } cases[] = {{"ENGLISH.CWD", true}, {"mine.cwd", true},         {"Mixed.Cwd", true},
                 {".CWD", true},        {"ENGLISH.CWD.bak", false}, {"CWD", false},
                 {"notes.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeText(dir.path() / c.name, "x");
        EXPECT_EQ(holdsCodeTable(dir.path()), c.isTable);
    }
    test::TempDir dir;
    fs::create_directory(dir.path() / "FOLDER.CWD");
    EXPECT_TRUE(holdsCodeTable(dir.path())) << "a directory named like a table is listed too";
    // A missing folder gives false instead of an exception.
    EXPECT_FALSE(holdsCodeTable(dir.path() / "missing"));
}

TEST(WorkingFolder, AMissingFolderIsCreatedWithTheBundledTables) {
    const Bundle bundle;
    test::TempDir home;
    // Neither level exists yet, so the parent has to be created as well.
    const fs::path folder = home.path() / "deeper" / "Telvane";
    const FolderSetup setup = prepareWorkingFolder(folder, bundle.dir.path());
    EXPECT_TRUE(setup.usable);
    EXPECT_EQ(setup.problem, "");
    EXPECT_EQ(setup.placed, (std::vector<std::string>{"ENGLISH.CWD", "JAPANESE.CWD"}));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"ENGLISH.CWD", "JAPANESE.CWD"}));
    EXPECT_EQ(readText(folder / "ENGLISH.CWD"), "english table");
    EXPECT_EQ(readText(folder / "JAPANESE.CWD"), "japanese table");
}

TEST(WorkingFolder, AFolderWithATableOfTheUsersIsLeftAsItIs) {
    const Bundle bundle;
    test::TempDir folder;
    // One table is enough to leave the folder alone, whatever its case: not even JAPANESE.CWD,
    // which the user lacks, is added.
    writeText(folder.path() / "english.cwd", "the user's own");
    writeText(folder.path() / "TLV.INI", "[Sound]\nPlayLevel=9\n");
    const FolderSetup setup = prepareWorkingFolder(folder.path(), bundle.dir.path());
    EXPECT_TRUE(setup.usable);
    EXPECT_TRUE(setup.placed.empty());
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"TLV.INI", "english.cwd"}));
    EXPECT_EQ(readText(folder.path() / "english.cwd"), "the user's own");
}

TEST(WorkingFolder, AnEmptyFolderOfOtherFilesGetsTheTablesBesideThem) {
    const Bundle bundle;
    test::TempDir folder;
    // A settings file is no table, so the folder still counts as having none.
    writeText(folder.path() / "TLV.INI", "[Sound]\nPlayLevel=9\n");
    const FolderSetup setup = prepareWorkingFolder(folder.path(), bundle.dir.path());
    EXPECT_EQ(setup.placed.size(), 2u);
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"ENGLISH.CWD", "JAPANESE.CWD", "TLV.INI"}));
    EXPECT_EQ(readText(folder.path() / "TLV.INI"), "[Sound]\nPlayLevel=9\n");
}

TEST(WorkingFolder, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    const Bundle bundle;
    test::TempDir dir;
    writeText(dir.path() / "Telvane", "a file where the folder should be");
    // The first path is itself a file; the second would need that file to be a folder. Both must
    // fail with a message that names the folder asked for.
    for (const fs::path& folder : {dir.path() / "Telvane", dir.path() / "Telvane" / "below"}) {
        SCOPED_TRACE(folder.string());
        const FolderSetup setup = prepareWorkingFolder(folder, bundle.dir.path());
        EXPECT_FALSE(setup.usable);
        EXPECT_NE(setup.problem.find(folder.string()), std::string::npos) << setup.problem;
        EXPECT_TRUE(setup.placed.empty());
    }
    EXPECT_EQ(readText(dir.path() / "Telvane"), "a file where the folder should be");
}

TEST(WorkingFolder, MissingBundledTablesLeaveAUsableFolderAndSaySo) {
    test::TempDir home;
    const fs::path folder = home.path() / "Telvane";
    const FolderSetup setup = prepareWorkingFolder(folder, home.path() / "no-such-tables");
    // Usable in spite of the problem text, so a caller must test this flag and not whether the
    // text is empty.
    EXPECT_TRUE(setup.usable);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(setup.placed.empty());
    EXPECT_NE(setup.problem.find("no-such-tables"), std::string::npos) << setup.problem;
    EXPECT_TRUE(namesIn(folder).empty());
}
