/*
 * Tests that the [Keyer] section of an INI file turns into settings, that the port and key line
 * can be written back, and that serial devices are listed from a device folder and a system
 * folder. Each test builds its input in temporary folders, so the machine's own devices and
 * settings play no part. A table supplies the section texts; writing and listing have their own
 * tests.
 */
#include "core/settings/IniFile.h"
#include "keyer/KeyerSettings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace telvane;

namespace {

struct SettingsCase {
    const char* name;
    const char* text; // the [Keyer] section's lines
    const char* port;
    ModemLine keyLine;
    ModemLine pttLine;
    int lead_ms;
    int tail_ms;
};

// Each row states the full result, so keys the text leaves out are checked too. Delays are clamped
// rather than rejected: -5 becomes 0 and 99999 becomes 5000.
const SettingsCase kSettingsCases[] = {
    {"no keys: the defaults", "", "/dev/ttyUSB0", ModemLine::Dtr, ModemLine::None, 50, 250},
    {"RTS as the key, DTR as PTT",
     "Port=/dev/ttyS1\nKeyLine=rts\nPttLine=DTR\nPttLead=10\nPttTail=0\n", "/dev/ttyS1",
     ModemLine::Rts, ModemLine::Dtr, 10, 0},
    {"PTT on the key line counts as none", "KeyLine=DTR\nPttLine=dtr\n", "/dev/ttyUSB0",
     ModemLine::Dtr, ModemLine::None, 50, 250},
    {"unknown names and a key line of none keep the defaults", "Port=\nKeyLine=none\nPttLine=CTS\n",
     "/dev/ttyUSB0", ModemLine::Dtr, ModemLine::None, 50, 250},
    {"delays are kept within 0 to 5000 ms", "PttLine=RTS\nPttLead=-5\nPttTail=99999\n",
     "/dev/ttyUSB0", ModemLine::Dtr, ModemLine::Rts, 0, 5000},
};

TEST(KeyerSettingsTest, ReadsTheKeyerSection) {
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // IniFile reads it.
        std::ofstream(dir.file("TLV.INI")) << "[Sound]\nPlayLevel=5\n[Keyer]\nUSBIF4CW=1\n"
                                           << c.text;
        const KeyerSettings settings = readKeyerSettings(IniFile(dir.file("TLV.INI")));
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.keyLine, c.keyLine);
        EXPECT_EQ(settings.pttLine, c.pttLine);
        EXPECT_EQ(settings.pttLead_ms, c.lead_ms);
        EXPECT_EQ(settings.pttTail_ms, c.tail_ms);
    }
}

TEST(KeyerSettingsTest, TheDialogsKeysRoundTripAndLeaveTheOthers) {
    test::TempDir dir;
    std::ofstream(dir.file("TLV.INI")) << "[Keyer]\nUSBIF4CW=1\nPttLine=DTR\n";
    IniFile file(dir.file("TLV.INI"));
    // RTS keeps clear of the PTT line already set to DTR; the same line for both would read back
    // as no PTT.
    ASSERT_TRUE(writeKeyerPort(file, "/dev/ttyACM3", ModemLine::Rts));
    const KeyerSettings settings = readKeyerSettings(file);
    EXPECT_EQ(settings.port, "/dev/ttyACM3");
    EXPECT_EQ(settings.keyLine, ModemLine::Rts);
    EXPECT_EQ(settings.pttLine, ModemLine::Dtr);
    EXPECT_TRUE(file.readBool("Keyer", "USBIF4CW", false));

    // The parent folder does not exist, so the write has to report failure.
    IniFile unwritable(dir.file("missing-folder/TLV.INI"));
    EXPECT_FALSE(writeKeyerPort(unwritable, "/dev/ttyS0", ModemLine::Dtr));
}

TEST(KeyerSettingsTest, ListsSerialDevicesByKindAndNumber) {
    test::TempDir dev;
    test::TempDir sys;
    // Kinds come in the order USB, ACM, S, and numbers compare as numbers, so ttyS2 precedes
    // ttyS10. Names without a number after a known kind are dropped.
    for (const char* name : {"ttyS10", "ttyS2", "ttyS3", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty0",
                             "ttyUSBx", "console", "ttyS"})
        std::ofstream(dev.file(name)) << "";
    // ttyS3 has no UART behind it; ttyS2 has one; ttyS10 has no entry at all.
    for (auto [name, type] : {std::pair{"ttyS2", "4"}, std::pair{"ttyS3", "0"}}) {
        std::filesystem::create_directory(sys.path() / name);
        std::ofstream((sys.path() / name / "type").string()) << type << "\n";
    }
    const auto d = [&](const char* name) { return dev.file(name); };
    EXPECT_EQ(listSerialPorts(dev.path().string(), sys.path().string()),
              (std::vector<std::string>{d("ttyUSB0"), d("ttyUSB1"), d("ttyACM0"), d("ttyS2"),
                                        d("ttyS10")}));
    EXPECT_TRUE(listSerialPorts(dev.file("no-such-folder"), sys.path().string()).empty());
}

} // namespace
