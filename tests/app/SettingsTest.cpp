/*
 * Checks how the settings travel between TLV.INI and the global variables that hold them.
 * LoadSettings sets both the globals and the path that SaveSettings later writes to, so a test
 * loads from a folder before it saves, even when no file exists there yet. The globals outlive a
 * test, and the next load has to overwrite whatever the previous one left. The integer parser
 * beneath is tested on its own at the end.
 */
#include "Settings.h"
#include "IniFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace telvane;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // settings are loaded.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A null file and an empty one are separate cases, though both must give the defaults. The last
// four fields are the expected globals.
struct LoadCase {
    const char* name;
    const char* file; // nullptr: no file
    std::int32_t playLevel;
    bool playFlg;
    bool usbif;
    std::int32_t noiseLevel;
};

TEST(Settings, LoadGivesDefaultsForWhatIsMissingOrNotANumber) {
    // Out-of-range numbers are loaded as they stand, so a level of 0 or 500 reaches the globals;
    // only text that is no number falls back to the default.
    const LoadCase cases[] = {
        {"no file", nullptr, 5, false, false, 0},
        {"empty file", "", 5, false, false, 0},
        {"all set",
         "[Sound]\nPlayLevel=8\nNoiseLevel=40\n[Change]\nPlayFlg=1\n[Keyer]\nUSBIF4CW=1\n", 8, true,
         true, 40},
        {"abc", "[Sound]\nPlayLevel=abc\n", 5, false, false, 0},
        {"boolean 2 is true", "[Change]\nPlayFlg=2\n", 5, true, false, 0},
        {"hexadecimal", "[Sound]\nPlayLevel=0x0A\nNoiseLevel=$20\n", 10, false, false, 32},
        {"case and blanks", "[sound]\n  playlevel = 3 \r\n", 3, false, false, 0},
        {"key in another section", "[Change]\nPlayLevel=9\n", 5, false, false, 0},
        {"out of range kept", "[Sound]\nPlayLevel=0\nNoiseLevel=500\n", 0, false, false, 500},
        {"negative", "[Sound]\nNoiseLevel=-3\n", 5, false, false, -3},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        if (c.file)
            WriteText(dir.file("TLV.INI"), c.file);
        LoadSettings(dir.path().string());
        EXPECT_EQ(SettingsPath(), dir.file("TLV.INI"));
        EXPECT_EQ(PlayLevel, c.playLevel);
        EXPECT_EQ(PlayFlg, c.playFlg);
        EXPECT_EQ(USBIF4CW, c.usbif);
        EXPECT_EQ(NoiseLevel, c.noiseLevel);
    }
}

TEST(Settings, SaveFromDefaultsWritesEveryValue) {
    test::TempDir dir;
    LoadSettings(dir.path().string());
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadText(dir.file("TLV.INI")),
              "[Sound]\nPlayLevel=5\nNoiseLevel=0\nFilterDetector=0\n[Change]\nPlayFlg=0\n[Keyer]\n"
              "USBIF4CW=0\n");
}

TEST(Settings, SaveKeepsWhatTheUserWroteAndNormalisesBooleans) {
    test::TempDir dir;
    WriteText(dir.file("TLV.INI"), "; my settings\n[Change]\nPlayFlg=2\nColour=blue\n\n"
                                   "[Other]\nKey=value\n");
    LoadSettings(dir.path().string());
    PlayLevel = 7;
    ASSERT_TRUE(SaveSettings());
    // PlayFlg was read from 2 as true and is written back as 1 in its old place. The comment, the
    // unknown key and the unknown section survive, and the sections that were absent are added at
    // the end.
    EXPECT_EQ(ReadText(dir.file("TLV.INI")),
              "; my settings\n[Change]\nPlayFlg=1\nColour=blue\n\n[Other]\nKey=value\n"
              "[Sound]\nPlayLevel=7\nNoiseLevel=0\nFilterDetector=0\n[Keyer]\nUSBIF4CW=0\n");
}

TEST(Settings, TheReceiversDetectorChoiceSitsBesideTheSquelch) {
    test::TempDir dir;
    LoadSettings(dir.path().string());
    EXPECT_FALSE(UseFilterDetector);
    UseFilterDetector = true;
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadText(dir.file("TLV.INI")),
              "[Sound]\nPlayLevel=5\nNoiseLevel=0\nFilterDetector=1\n[Change]\nPlayFlg=0\n[Keyer]\n"
              "USBIF4CW=0\n");
    // Cleared first, so that the true value checked below can only have come from the file.
    UseFilterDetector = false;
    LoadSettings(dir.path().string());
    EXPECT_TRUE(UseFilterDetector);
    WriteText(dir.file("TLV.INI"), "[Sound]\nFilterDetector=abc\n");
    // The flag is still true here, so this also shows that an unreadable value resets it instead
    // of leaving it alone.
    LoadSettings(dir.path().string());
    EXPECT_FALSE(UseFilterDetector);
}

TEST(Settings, SaveToAFolderThatIsGoneFails) {
    test::TempDir dir;
    // Loading from a missing folder is no error and gives no sign of trouble; the failure appears
    // only when saving.
    LoadSettings(dir.file("gone"));
    EXPECT_FALSE(SaveSettings());
    WriteText(dir.file("file"), "");
    LoadSettings(dir.file("file"));
    EXPECT_FALSE(SaveSettings()) << "a folder that is a file";
}

TEST(Settings, RootFolderGivesADoubledSeparatorThatStillNamesTheFile) {
    // The separator is added without looking whether the folder already ends in one; POSIX systems
    // such as Linux read the doubled slash as the root.
    LoadSettings("/");
    EXPECT_EQ(SettingsPath(), "//TLV.INI");
}

// Loading keeps odd levels unchanged, so code that derives timing from the level needs this limit
// of 1 to 10.
TEST(Settings, PlayLevelIsClampedForTiming) {
    EXPECT_EQ(ClampPlayLevel(-4), 1);
    EXPECT_EQ(ClampPlayLevel(0), 1);
    EXPECT_EQ(ClampPlayLevel(1), 1);
    EXPECT_EQ(ClampPlayLevel(10), 10);
    EXPECT_EQ(ClampPlayLevel(11), 10);
}

TEST(IniFile, IntegerForms) {
    // Hexadecimal fills all 32 bits, so 0xFFFFFFFF becomes -1, while the decimal 2147483648 is one
    // too large and gives no value. A prefix without digits is no number.
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {{"12", 12},
                 {"-12", -12},
                 {"0x1f", 31},
                 {"$FF", 255},
                 {"0xFFFFFFFF", -1},
                 {"2147483647", 2147483647},
                 {"2147483648", std::nullopt},
                 {"", std::nullopt},
                 {"1.5", std::nullopt},
                 {"$", std::nullopt},
                 {"0x", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIniInteger(c.text), c.value);
    }
}

} // namespace
