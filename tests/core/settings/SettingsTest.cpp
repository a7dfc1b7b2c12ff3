/*
 * Checks that settings survive the trip through TLV.INI and that a rewrite disturbs nothing else
 * in it. load() takes a folder, reads the file there and remembers what it read; save() compares
 * with that, so it must follow a load. Some keys are written even at their defaults, others only
 * once changed. The IniFile tests cover the layer below: number forms, line ends, repeated
 * sections, files that must not be written, and two processes writing at once.
 */
#include "core/settings/IniFile.h"
#include "core/settings/Settings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace telvane;

using telvane::test::readText;
using telvane::test::writeText;

namespace {

struct LoadCase {
    const char* name;
    // An empty string differs from nullptr: it makes a file with nothing in it.
    const char* file; // nullptr: no file
    std::int32_t playLevel;
    bool playFlg;
    bool usbif;
    std::int32_t noiseLevel;
};

TEST(Settings, LoadGivesDefaultsForWhatIsMissingOrNotANumber) {
    // One object serves all cases, so load() must also put defaults back: the case "abc" follows
    // one that loaded 8 and still expects 5.
    Settings settings;
    // Numbers may be decimal, or hexadecimal after 0x or $, so $20 is 32. A value out of range is
    // kept as it stands; clampPlayLevel() limits it separately.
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
        // A new folder for each case keeps the file of one case from being read by the next.
        test::TempDir dir;
        if (c.file)
            writeText(dir.file("TLV.INI"), c.file);
        settings.load(dir.path().string());
        EXPECT_EQ(settings.path(), dir.file("TLV.INI"));
        EXPECT_EQ(settings.playLevel, c.playLevel);
        EXPECT_EQ(settings.framePlayback, c.playFlg);
        EXPECT_EQ(settings.useKeyer, c.usbif);
        EXPECT_EQ(settings.squelchLevel, c.noiseLevel);
    }
}

TEST(Settings, SaveFromDefaultsWritesEveryValue) {
    Settings settings;
    test::TempDir dir;
    settings.load(dir.path().string());
    ASSERT_TRUE(settings.save());
    // The whole text is compared, so the order of sections and keys counts, and keys that are
    // written only after a change must be absent.
    EXPECT_EQ(readText(dir.file("TLV.INI")), "[Sound]\nPlayLevel=5\nNoiseLevel=0\nFilterDetector="
                                             "0\nFilterPitch=0\nInputDevice=\n[Change]\nPlayFlg=0\n[Keyer]\n"
                                             "USBIF4CW=0\n");
}

TEST(Settings, SaveKeepsWhatTheUserWroteAndNormalisesBooleans) {
    Settings settings;
    test::TempDir dir;
    writeText(dir.file("TLV.INI"), "; my settings\n[Change]\nPlayFlg=2\nColour=blue\n\n"
                                   "[Other]\nKey=value\n");
    // PlayFlg=2 loads as true, and the save turns it into 1 although the setting was not touched.
    settings.load(dir.path().string());
    settings.playLevel = 7;
    ASSERT_TRUE(settings.save());
    // Keys the program does not know, the comment and the blank line stay in place. Sections the
    // file lacked are added after its last one, so [Sound] follows [Other].
    EXPECT_EQ(readText(dir.file("TLV.INI")),
              "; my settings\n[Change]\nPlayFlg=1\nColour=blue\n\n[Other]\nKey=value\n"
              "[Sound]\nPlayLevel=7\nNoiseLevel=0\nFilterDetector=0\nFilterPitch=0\nInputDevice=\n[Keyer]"
              "\nUSBIF4CW=0\n");
}

TEST(Settings, TheReceiversDetectorChoiceSitsBesideTheSquelch) {
    Settings settings;
    test::TempDir dir;
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.useFilterDetector);
    settings.useFilterDetector = true;
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readText(dir.file("TLV.INI")), "[Sound]\nPlayLevel=5\nNoiseLevel=0\nFilterDetector="
                                             "1\nFilterPitch=0\nInputDevice=\n[Change]\nPlayFlg=0\n[Keyer]\n"
                                             "USBIF4CW=0\n");
    // Set to the opposite first, so that a true after the load can only have come from the file.
    settings.useFilterDetector = false;
    settings.load(dir.path().string());
    EXPECT_TRUE(settings.useFilterDetector);
    // Text that is not a number gives the default, false, and not the true loaded just before.
    writeText(dir.file("TLV.INI"), "[Sound]\nFilterDetector=abc\n");
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.useFilterDetector);
    EXPECT_EQ(settings.filterPitch_hz, 0) << "no key: the pitch is searched";
    // The pitch chosen on the waterfall, beside the choice of detector.
    settings.filterPitch_hz = 640;
    // The unusable abc is replaced by 0 on its own line, which stays first in the section; the
    // missing keys are added after it.
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readText(dir.file("TLV.INI")),
              "[Sound]\nFilterDetector=0\nPlayLevel=5\nNoiseLevel=0\nFilterPitch=640\nInputDevice=\n[Change]\n"
              "PlayFlg=0\n[Keyer]\nUSBIF4CW=0\n");
    settings.filterPitch_hz = 0;
    settings.load(dir.path().string());
    EXPECT_EQ(settings.filterPitch_hz, 640);
}

// The choice to read every signal is a key of its own, written only once the
// user changed it, so that a file of a user who never chose it stays as it was.
TEST(Settings, TheWholeBandChoiceIsWrittenOnceChanged) {
    Settings settings;
    test::TempDir dir;
    writeText(dir.file("TLV.INI"), "[Sound]\nFilterDetector=1\n");
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.readWholeBand);
    // Nothing was changed since the load, so the save adds the usual missing keys but not this
    // one.
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readText(dir.file("TLV.INI")).find("WholeBand"), std::string::npos);
    settings.readWholeBand = true;
    ASSERT_TRUE(settings.save());
    {
        // In the [Sound] section, beside the choice of detector.
        const std::string text = readText(dir.file("TLV.INI"));
        const std::size_t sound = text.find("[Sound]\n");
        // The line ends around the key make sure that a whole line matches, not the tail of a
        // longer key.
        const std::size_t key = text.find("\nWholeBand=1\n");
        ASSERT_NE(sound, std::string::npos) << text;
        ASSERT_NE(key, std::string::npos) << text;
        EXPECT_GT(key, sound) << text;
        // The search starts one past the section's own bracket. The next bracket must come after
        // the key, or the key would belong to a later section.
        EXPECT_GT(text.find('[', sound + 1), key) << text;
    }
    settings.readWholeBand = false;
    settings.load(dir.path().string());
    EXPECT_TRUE(settings.readWholeBand);
    // False is the default but differs from the true just loaded, so it has to be written; left
    // out, the stored 1 would come back.
    settings.readWholeBand = false;
    ASSERT_TRUE(settings.save());
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.readWholeBand);
    writeText(dir.file("TLV.INI"), "[Sound]\nWholeBand=yes please\n");
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.readWholeBand) << "not a number: the default";
}

TEST(Settings, EachWindowsTableSwitchIsKeptUnderKeysOfItsOwn) {
    Settings settings;
    test::TempDir dir;
    settings.load(dir.path().string());
    EXPECT_EQ(settings.mainSwitch, TableSwitchSetting{});
    // Only the main switch is changed, so the expected text has no keys for the decode switch.
    settings.mainSwitch = {true, "JAPANESE.CWD"};
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readText(dir.file("TLV.INI")),
              "[Sound]\nPlayLevel=5\nNoiseLevel=0\nFilterDetector=0\nFilterPitch=0\nInputDevice=\n[Change]\nPlayFlg=0\n[Keyer]\n"
              "USBIF4CW=0\n[Switch]\nMain=1\nMainTable=JAPANESE.CWD\n")
        << "a switch left as it was loaded is not written";
    settings.decodeSwitch = {true, "KANA.CWD"};
    ASSERT_TRUE(settings.save());
    // A second object starts without the values set above, so what it holds after the load was
    // read from the file.
    Settings reloaded;
    reloaded.load(dir.path().string());
    EXPECT_EQ(reloaded.mainSwitch, (TableSwitchSetting{true, "JAPANESE.CWD"}));
    EXPECT_EQ(reloaded.decodeSwitch, (TableSwitchSetting{true, "KANA.CWD"}));
}

TEST(Settings, TheSoundInputIsKeptByItsName) {
    Settings settings;
    test::TempDir dir;
    writeText(dir.file("TLV.INI"), "[Sound]\nInputDevice=telvane_out.monitor\n");
    settings.load(dir.path().string());
    EXPECT_EQ(settings.inputDevice, "telvane_out.monitor");
    settings.inputDevice = "alsa_input.usb-mic";
    ASSERT_TRUE(settings.save());
    settings.load(dir.path().string());
    EXPECT_EQ(settings.inputDevice, "alsa_input.usb-mic");
    // The new file has no InputDevice, so the load must clear the name held from the load before.
    writeText(dir.file("TLV.INI"), "[Sound]\nPlayLevel=3\n");
    settings.load(dir.path().string());
    EXPECT_EQ(settings.inputDevice, ""); // none stored: the server's default
}

TEST(Settings, TheKeyingServerIsKeptOnlyOnceChanged) {
    Settings settings;
    test::TempDir dir;
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.keyServer.on);
    EXPECT_EQ(settings.keyServer.address, "127.0.0.1"); // the loopback unless the user says
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readText(dir.file("TLV.INI")).find("KeyServer"), std::string::npos);
    settings.keyServer.on = true;
    settings.keyServer.output = "radio";
    settings.keyServer.rigPort = "localhost:4532";
    ASSERT_TRUE(settings.save());
    settings.load(dir.path().string());
    EXPECT_TRUE(settings.keyServer.on);
    EXPECT_EQ(settings.keyServer.output, "radio");
    EXPECT_EQ(settings.keyServer.rigPort, "localhost:4532");
    // The port was never set here, so this is the default after a trip through the file.
    EXPECT_EQ(settings.keyServer.port, 6789);
    // Values no server can use give the defaults.
    writeText(dir.file("TLV.INI"),
              "[KeyServer]\nAccept=1\nListen=\nPort=70000\nOutput=speaker\nRigSpeed=-4\n");
    // The empty address, the port above 65535 and the unknown output each fall back to the default
    // rather than to the values loaded before, and the negative speed becomes 0.
    settings.load(dir.path().string());
    EXPECT_EQ(settings.keyServer.address, "127.0.0.1");
    EXPECT_EQ(settings.keyServer.port, 6789);
    EXPECT_EQ(settings.keyServer.output, "tone");
    EXPECT_EQ(settings.keyServer.rigSpeed, 0);
}

TEST(Settings, EachInstanceWritesOnlyWhatChangedInIt) {
    test::TempDir dir;
    writeText(dir.file("TLV.INI"), "[Sound]\nPlayLevel=8\nNoiseLevel=20\n[Change]\nPlayFlg=0\n"
                                   "[Keyer]\nUSBIF4CW=0\n");
    // Both load the same file, so each starts from a play level of 8 and a squelch of 20 as its
    // own record of what was read.
    Settings first;
    Settings second;
    first.load(dir.path().string());
    second.load(dir.path().string());
    first.playLevel = 3;          // saved by the first
    second.squelchLevel = 40;     // saved by the second, closed last
    second.framePlayback = false; // as read: not a change
    ASSERT_TRUE(first.save());
    // The second still holds a play level of 8, but that is what it read, so it is no change and
    // the 3 in the file stays. Writing all values here would bring the 8 back.
    ASSERT_TRUE(second.save());
    Settings next;
    next.load(dir.path().string());
    EXPECT_EQ(next.playLevel, 3) << "the first one's change survives the second's close";
    EXPECT_EQ(next.squelchLevel, 40);

    // A value changed back and forth is written again, even over another's.
    first.squelchLevel = 0;
    // The first one read 20 and knows nothing of the 40 stored since. Its 0 differs from its own
    // 20, so it is written over the 40.
    ASSERT_TRUE(first.save());
    next.load(dir.path().string());
    EXPECT_EQ(next.squelchLevel, 0);
}

TEST(Settings, WindowPlacesAreKeptBesideTheValues) {
    test::TempDir dir;
    Settings settings;
    settings.load(dir.path().string());
    EXPECT_FALSE(settings.receiveWindowPlace.isSet());
    settings.receiveWindowPlace = {10, 20, 692, 519};
    // A negative position is valid, as on a screen to the left of the main one, and must come back
    // unchanged.
    settings.decodeWindowPlace = {-5, 30, 482, 238};
    ASSERT_TRUE(settings.save());
    EXPECT_NE(readText(dir.file("TLV.INI"))
                  .find("[Windows]\nReceiveWindow=10,20,692,519\nDecodeWindow=-5,30,482,238\n"),
              std::string::npos);
    Settings next;
    next.load(dir.path().string());
    EXPECT_EQ(next.receiveWindowPlace, (WindowPlace{10, 20, 692, 519}));
    EXPECT_EQ(next.decodeWindowPlace, (WindowPlace{-5, 30, 482, 238}));
    // Too few numbers, too many, no numbers, and a third number of 0. Each must leave the place
    // unset, the first of them even though a valid place was loaded just before.
    for (const char* broken : {"1,2,3", "1,2,3,4,5", "a,b,c,d", "1,2,0,5"}) {
        SCOPED_TRACE(broken);
        writeText(dir.file("TLV.INI"), std::string("[Windows]\nDecodeWindow=") + broken + "\n");
        next.load(dir.path().string());
        EXPECT_FALSE(next.decodeWindowPlace.isSet());
    }
}

TEST(Settings, SaveToAFolderThatIsGoneFails) {
    Settings settings;
    test::TempDir dir;
    // Loading from a missing folder is no error in itself; the failure shows only when saving,
    // which does not create the folder.
    settings.load(dir.file("gone"));
    EXPECT_FALSE(settings.save());
    writeText(dir.file("file"), "");
    settings.load(dir.file("file"));
    EXPECT_FALSE(settings.save()) << "a folder that is a file";
}

TEST(Settings, RootFolderGivesADoubledSeparatorThatStillNamesTheFile) {
    Settings settings;
    // The separator is added even though the folder already ends in one. Only the path is checked
    // and nothing is saved, so the test leaves the root folder alone.
    settings.load("/");
    EXPECT_EQ(settings.path(), "//TLV.INI");
}

// The range is 1 to 10 with both ends included. Loading does not apply it, so code that derives
// timing from the level has to call this first.
TEST(Settings, PlayLevelIsClampedForTiming) {
    EXPECT_EQ(clampPlayLevel(-4), 1);
    EXPECT_EQ(clampPlayLevel(0), 1);
    EXPECT_EQ(clampPlayLevel(1), 1);
    EXPECT_EQ(clampPlayLevel(10), 10);
    EXPECT_EQ(clampPlayLevel(11), 10);
}

// Hexadecimal digits fill all 32 bits, so 0xFFFFFFFF is -1, while a decimal number must fit the
// signed range: 2147483648 is one too many. A prefix without digits is no number, and the empty
// optional keeps that apart from a real 0.
TEST(IniFile, IntegerForms) {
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
        EXPECT_EQ(parseIniInteger(c.text), c.value);
    }
}

// A changed line keeps its own line end, and an added line takes the kind the file uses. A last
// line without an end is given one first, or the new key would be glued to it. Writing the value
// already there must not even tidy blanks or stray CRs.
TEST(IniFile, ARewriteKeepsEveryByteItDoesNotChange) {
    struct Case {
        const char* name;
        std::string before;
        std::string key;
        std::string value;
        std::string after;
    } cases[] = {
        {"same value, stray CRs", "[S]\nx=1\r\r", "x", "1", "[S]\nx=1\r\r"},
        {"same value, blanks kept", "[S]\r\n x = 1 \r\n", "x", "1", "[S]\r\n x = 1 \r\n"},
        {"mixed line ends", "[S]\r\nx=1\ny=2\r\n", "x", "3", "[S]\r\nx=3\ny=2\r\n"},
        {"CRLF file gets CRLF lines", "[S]\r\nx=1\r\n", "y", "2", "[S]\r\nx=1\r\ny=2\r\n"},
        {"no last line end", "[S]\nx=1", "y", "2", "[S]\nx=1\ny=2\n"},
        {"new section", "[S]\r\nx=1", "a", "b", "[S]\r\nx=1\r\n[T]\r\na=b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("TLV.INI");
        writeText(path, c.before);
        IniFile file(path);
        // The section T is in none of the files, so the key "a" is the case that has to create
        // one.
        const std::string section = c.key == "a" ? "T" : "S";
        ASSERT_TRUE(file.writeString(section, c.key, c.value));
        EXPECT_EQ(readText(path), c.after);
        ASSERT_TRUE(file.writeString(section, c.key, c.value));
        EXPECT_EQ(readText(path), c.after) << "a second identical write changes nothing";
    }
}

// Found by fuzzing: a value in a second section of the same name was read but
// never written, so writing back what was read changed the file.
TEST(IniFile, OnlyTheFirstSectionOfANameCounts) {
    test::TempDir dir;
    const std::string path = dir.file("TLV.INI");
    // Section names match without regard to case, so [sound] is a second [Sound] and its PlayLevel
    // is ignored.
    const std::string text = "[Sound]\nNoiseLevel=1\n[Other]\n[sound]\nPlayLevel=3\n";
    writeText(path, text);
    IniFile file(path);
    EXPECT_EQ(file.readString("Sound", "PlayLevel"), std::nullopt);
    EXPECT_EQ(file.readString("Sound", "NoiseLevel"), "1");
    ASSERT_TRUE(file.writeString("Sound", "NoiseLevel", "1"));
    EXPECT_EQ(readText(path), text);
    // Reading looks only at the first section, so getting 4 back shows that the key was added
    // there and not changed in the second.
    ASSERT_TRUE(file.writeString("Sound", "PlayLevel", "4"));
    EXPECT_EQ(file.readInteger("Sound", "PlayLevel", 0), 4);
}

TEST(IniFile, AReadOnlyFileIsRefusedAndKept) {
    test::TempDir dir;
    const std::string path = dir.file("TLV.INI");
    writeText(path, "[Sound]\nPlayLevel=3\n");
    ::chmod(path.c_str(), 0444);
    IniFile file(path);
    EXPECT_FALSE(file.writeInteger("Sound", "PlayLevel", 4));
    EXPECT_EQ(readText(path), "[Sound]\nPlayLevel=3\n");
}

TEST(IniFile, APlantedLinkBesideTheFileIsNeverWrittenThrough) {
    test::TempDir dir;
    const std::string path = dir.file("TLV.INI");
    writeText(dir.file("victim"), "precious");
    for (const char* planted : {"TLV.INI.tmp", "TLV.INI.lock"})
        std::filesystem::create_symlink(dir.file("victim"), dir.file(planted));
    IniFile file(path);
    // The result is left unchecked on purpose of scope: the write may succeed or be refused, as
    // long as the file behind the links keeps its text.
    file.writeInteger("Sound", "PlayLevel", 4);
    EXPECT_EQ(readText(dir.file("victim")), "precious");
}

// Two programs saving at once: every write that reports success is in the
// file afterwards.
TEST(IniFile, TwoWritersLoseNoSetting) {
    test::TempDir dir;
    const std::string path = dir.file("TLV.INI");
    constexpr int kWrites = 60;
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        // Each writer has a section of its own, so the two never set the same key. A value can
        // only get lost if one process writes back a copy of the file that was read before the
        // other's save.
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            IniFile file(path);
            // The count of failures travels in the exit status, which holds 8 bits; at most 60
            // fits. Leaving with _exit() runs no destructors, so the child does not clean up the
            // folder it shares with the test.
            int failed = 0;
            for (int i = 0; i < kWrites; ++i)
                failed +=
                    file.writeInteger("W" + std::to_string(writer), "K" + std::to_string(i), i) ? 0
                                                                                                : 1;
            ::_exit(failed);
        }
    }
    // Both children must have ended before the file is read. The exit status means something only
    // after a normal exit, hence the check before it is used.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes failed";
    }
    IniFile file(path);
    // The fallback of -1 equals no written value, so a missing key cannot pass for a stored one.
    for (int writer = 0; writer < 2; ++writer)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(file.readInteger("W" + std::to_string(writer), "K" + std::to_string(i), -1),
                      i);
}

} // namespace
