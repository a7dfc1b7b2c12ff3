// The shipped keyer library, loaded through the program's own binding, on a
// pseudo-terminal whose line changes a recording layer notes.

#include "core/playback/MorsePlayer.h"
#include "gui/KeyerKey.h"
#include "keyer/SerialKeyer.h"
#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/KeyerLog.h"
#include "tests/support/RecordingLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualPlayback.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace telvane;
using test::LineChange;
using test::PseudoTerminal;
using Changes = std::vector<LineChange>;

namespace {

// Works in a fresh folder whose TLV.INI names a pseudo-terminal as the port.
class SerialKeyerTest : public ::testing::Test {
protected:
    // The folder changes before the settings are written and the library is opened, because the
    // port comes from TLV.INI in the current folder. The recording layer is installed before any
    // open, so no line change goes unnoted.
    void SetUp() override {
        ASSERT_FALSE(pty_.slave().empty());
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        writeSettings("");
        binding.setLibraryName(QString::fromUtf8(TELVANE_SHIPPED_KEYER));
        keyer::useModemLines(&lines_);
    }
    void TearDown() override {
        // Loads are counted, and a test may leave several behind, so this unloads until nothing is
        // left. It runs while lines_ is still installed, since an unload with the key down changes
        // a line.
        while (binding.unload()) {
        }
        keyer::useModemLines(nullptr);
        std::filesystem::current_path(previousFolder_);
    }

    // Replaces the whole file, so settings from an earlier call do not linger. An empty port means
    // the fixture's pseudo-terminal, and extra lands in the [Keyer] section.
    void writeSettings(const std::string& extra, const std::string& port = std::string()) {
        std::ofstream(folder_.file("TLV.INI"))
            << "[Keyer]\nUSBIF4CW=1\nPort=" << (port.empty() ? pty_.slave() : port) << "\n"
            << extra;
    }
    // Each success adds one load, which needs its own unload; the open is skipped when the load
    // fails.
    bool opened() { return binding.load() && binding.open(0) == 0; }

    KeyerLibrary binding; // the program's own
    PseudoTerminal pty_;
    test::TempDir folder_;
    std::filesystem::path previousFolder_;
    long long virtualNow_ms_ = 0;
    // The time source of lines_, followed at each change rather than copied, so a test can switch
    // clocks without installing another layer.
    const long long* clock_ms_ = &virtualNow_ms_;
    test::RecordingLines lines_{[this] { return *clock_ms_; }};
};

// How many descriptors of this process are open on the device.
int openDescriptorsOf(const std::string& device) {
    int count = 0;
    // Each entry is a link to what the descriptor has open. A link that cannot be read gives an
    // empty path and is not counted.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == device)
            ++count;
    }
    return count;
}

// What the line must do for a MorseText played at the given unit: each element
// keyed for u or 3u with u after it, 3u more at each space between letters.
Changes expectedKeying(const std::vector<std::string>& letters, int u) {
    // For ".-" at u = 24 the dot is down from 0 to 24 and the dash from 48 to 120, leaving t at
    // 144. A following letter starts at 144 + 72 = 216.
    Changes expected;
    long long t = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i > 0)
            t += 3 * u;
        for (char element : letters[i]) {
            const int length = element == '.' ? u : 3 * u;
            expected.push_back({t, "DTR", true});
            expected.push_back({t + length, "DTR", false});
            t += length + u;
        }
    }
    return expected;
}

TEST_F(SerialKeyerTest, ParisAtLevelTenKeysTheLineWithThePlaybackTiming) {
    test::VirtualPlayback playback;
    // Line changes are now stamped with the playback's virtual time, so the comparison can be
    // exact to the millisecond.
    clock_ms_ = &playback.now_ms;
    ASSERT_TRUE(opened());
    KeyerKey key(binding);
    // The 0xA5 bytes are the dots and the hyphens the dashes. The leading space adds nothing to
    // the expected times, which start at 0.
    const std::string paris = " \xA5--\xA5 \xA5- \xA5-\xA5 \xA5\xA5 \xA5\xA5\xA5";
    playMorseText(paris, timingForLevel(10), key, playback, playback.waitFunction(), {});
    binding.close();
    binding.unload();
    // playback dies with this test body, before TearDown unloads, so the clock must not keep
    // pointing into it.
    clock_ms_ = &virtualNow_ms_;

    // u = 24 ms: 31 units of elements and gaps per the letters, 3 more per space.
    EXPECT_EQ(lines_.changes(), expectedKeying({".--.", ".-", ".-.", "..", "..."}, 24));
    EXPECT_FALSE(lines_.asserted(keyer::kLineDtr | keyer::kLineRts));
}

TEST_F(SerialKeyerTest, AnOpenNeverRaisesALineAndACloseReleasesIt) {
    // The library calls of one character typed in real-time mode: the nested
    // run's close comes before the outer run's first key down.
    ASSERT_TRUE(opened());
    // The second load and open stand for the nested run; the close and unload below end it while
    // the outer run keeps its load.
    ASSERT_TRUE(opened());
    binding.close();
    binding.unload();
    EXPECT_EQ(lines_.changes(), Changes{}) << "loads, opens and closes alone touch no line";
    virtualNow_ms_ = 10;
    binding.writeData(0, kKeyDownData);
    // A repeated key down must not show up as a second change.
    binding.writeData(0, kKeyDownData);
    virtualNow_ms_ = 20;
    // The close at 20 lifts the key without an unload. The one at 30 finds it already up and so
    // adds no entry.
    binding.close();
    EXPECT_EQ(binding.open(0), 0);
    virtualNow_ms_ = 30;
    binding.close();
    binding.unload();
    EXPECT_EQ(lines_.changes(), (Changes{{10, "DTR", true}, {20, "DTR", false}}));
}

TEST_F(SerialKeyerTest, TheConfiguredKeyLineIsTheOneKeyed) {
    // Written before the open, which is when the library takes up the settings.
    writeSettings("KeyLine=RTS\n");
    ASSERT_TRUE(opened());
    binding.writeData(0, kKeyDownData);
    EXPECT_TRUE(lines_.asserted(keyer::kLineRts));
    EXPECT_FALSE(lines_.asserted(keyer::kLineDtr));
    binding.close();
    EXPECT_FALSE(lines_.asserted(keyer::kLineRts));
}

TEST_F(SerialKeyerTest, UnloadingWithTheKeyDownReleasesIt) {
    ASSERT_TRUE(opened());
    binding.writeData(0, kKeyDownData);
    ASSERT_TRUE(lines_.asserted(keyer::kLineDtr));
    virtualNow_ms_ = 5;
    // No close comes first, so the release stamped 5 can only come from the unload itself.
    EXPECT_TRUE(binding.unload());
    EXPECT_EQ(lines_.changes(), (Changes{{0, "DTR", true}, {5, "DTR", false}}));
    EXPECT_EQ(openDescriptorsOf(pty_.slave()), 1) << "the port stays open after the unload";
    // The next run keys it without opening it again.
    ASSERT_TRUE(opened());
    binding.writeData(0, kKeyDownData);
    EXPECT_TRUE(lines_.asserted(keyer::kLineDtr));
    binding.close();
    EXPECT_EQ(openDescriptorsOf(pty_.slave()), 1);
}

TEST_F(SerialKeyerTest, PttRisesBeforeTheFirstKeyDownAndFallsAfterTheTail) {
    // Local to this test, so the fixture's layer is put back at the end, before this one is
    // destroyed.
    test::RecordingLines realTime; // the lead and tail pass in real time
    keyer::useModemLines(&realTime);
    writeSettings("PttLine=RTS\nPttLead=30\nPttTail=60\n");
    ASSERT_TRUE(opened());
    binding.writeData(0, kKeyDownData);
    binding.close();
    EXPECT_EQ(binding.open(0), 0);
    binding.writeData(0, kKeyDownData); // within the tail: PTT stays up, no new lead
    binding.close();
    binding.unload();
    // The tail may still be running after the unload, so this polls for up to 200 * 10 ms = 2 s
    // until PTT drops.
    for (int i = 0; i < 200 && realTime.asserted(keyer::kLineRts); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const Changes changes = realTime.changes();
    // Two key presses give four DTR changes and share one rise and one fall of RTS. Had PTT
    // dropped between them there would be eight.
    ASSERT_EQ(changes.size(), 6u) << ::testing::PrintToString(changes);
    const auto is = [](const LineChange& c, const char* line, bool asserted) {
        return c.line == line && c.asserted == asserted;
    };
    EXPECT_TRUE(is(changes[0], "RTS", true));
    EXPECT_TRUE(is(changes[1], "DTR", true));
    EXPECT_TRUE(is(changes[2], "DTR", false));
    EXPECT_TRUE(is(changes[3], "DTR", true));
    EXPECT_TRUE(is(changes[4], "DTR", false));
    EXPECT_TRUE(is(changes[5], "RTS", false));
    // Only lower bounds are checked, as a busy machine can stretch either delay.
    EXPECT_GE(changes[1].time_ms - changes[0].time_ms, 30) << "lead";
    EXPECT_GE(changes[5].time_ms - changes[4].time_ms, 60) << "tail";
    keyer::useModemLines(&lines_);
}

TEST_F(SerialKeyerTest, APortThatCannotServeMakesTheOpenFail) {
    const std::string regularFile = folder_.file("plain-file");
    std::ofstream(regularFile) << "x";
    // realLines selects the library's own line layer instead of the recording one, and reason is a
    // piece of text the error output must contain.
    struct Case {
        const char* name;
        std::string port;
        bool realLines;
        const char* reason;
    };
    const Case cases[] = {
        {"missing device", folder_.file("no-such-folder/ttyUSB0"), false, "No such file"},
        {"regular file", regularFile, false, "not a serial port: a regular file"},
        {"a folder", folder_.path().string(), false, "not a serial port: a folder"},
        {"a device that is no terminal", "/dev/null", false, "not a serial port"},
        {"a pseudo-terminal has no modem lines", pty_.slave(), true, "not a serial port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on across the cases, so each one compares with its own starting value.
        const int setCallsBefore = lines_.setCalls();
        // The recording layer accepts a pseudo-terminal, so only the real layer can show that one
        // being refused.
        keyer::useModemLines(c.realLines ? nullptr : &lines_);
        writeSettings("", c.port);
        ASSERT_TRUE(binding.load());
        ::testing::internal::CaptureStderr();
        EXPECT_NE(binding.open(0), 0);
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(c.port), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // No line was touched on what is not a terminal.
        if (!c.realLines) {
            EXPECT_EQ(lines_.setCalls(), setCallsBefore);
        }
        // Keying and closing after a failed open must do nothing; the check after the loop finds
        // no change recorded.
        binding.writeData(0, kKeyDownData);
        binding.close();
        binding.unload();
    }
    EXPECT_EQ(lines_.changes(), Changes{});
}

TEST_F(SerialKeyerTest, AnotherPortInTheSettingsIsTakenAtTheNextOpen) {
    ASSERT_TRUE(opened());
    binding.close();
    binding.unload();
    PseudoTerminal other;
    // Both the port and the key line differ from the first run, so a rise of RTS shows that the
    // file was read again.
    writeSettings("KeyLine=RTS\n", other.slave());
    ASSERT_TRUE(opened());
    binding.writeData(0, kKeyDownData);
    EXPECT_TRUE(lines_.asserted(keyer::kLineRts));
    binding.close();
    binding.unload();
    // This path does not exist, while the previous port may still be held open. Falling back on
    // that one would make the open succeed.
    writeSettings("", folder_.file("gone"));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(binding.load());
    EXPECT_NE(binding.open(0), 0) << "the new port is used, not the one still open";
    ::testing::internal::GetCapturedStderr();
}

TEST_F(SerialKeyerTest, TheProgramPrefersALibraryFoundByName) {
    // The tests' library path holds a stand-in named usbif4cw: it wins over the
    // shipped file; under a name that finds nothing the shipped file serves.
    binding.setShippedPath(QString::fromUtf8(TELVANE_SHIPPED_KEYER));
    {
        test::KeyerLog log(binding);
        binding.setLibraryName(QString());
        ASSERT_TRUE(opened());
        binding.writeData(0, kKeyDownData);
        binding.close();
        binding.unload();
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"load", "open 0", "write 0 254", "close", "free"}));
        // The shipped library would have raised DTR for the same key down, so an empty record
        // shows it was not used.
        EXPECT_EQ(lines_.changes(), Changes{});
    }
    // Nothing is found under this name, so the shipped path set above serves and the line is
    // keyed.
    binding.setLibraryName(QStringLiteral("usbif4cw-missing"));
    ASSERT_TRUE(opened());
    binding.writeData(0, kKeyDownData);
    EXPECT_TRUE(lines_.asserted(keyer::kLineDtr));
    binding.close();
}

// Runs the probe in this test's folder; its exit status and its line log.
std::pair<int, std::string> runExitProbe(const char* how, const std::string& logPath) {
    // The child inherits the current folder and so reads this test's TLV.INI. If the exec fails it
    // leaves through _exit, which skips the exit handlers copied from the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(TELVANE_EXIT_PROBE, TELVANE_EXIT_PROBE, how, logPath.c_str(), TELVANE_SHIPPED_KEYER,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Read only after the wait, when the probe can add no more lines. The status returned is the
    // raw wait status, to be taken apart with the W macros.
    std::ifstream in(logPath);
    return {status, std::string((std::istreambuf_iterator<char>(in)), {})};
}

TEST_F(SerialKeyerTest, TheKeyIsReleasedWhenTheProcessEnds) {
    struct Case {
        const char* how;
        int signal; // that still ends the process, 0: a normal exit
    };
    for (const Case c : {Case{"exit", 0}, Case{"return", 0}, Case{"TERM", SIGTERM},
                         Case{"INT", SIGINT}, Case{"ABRT", SIGABRT}, Case{"SEGV", SIGSEGV}}) {
        SCOPED_TRACE(c.how);
        // The probe appends to its log, so each case needs a file of its own.
        const std::string logPath = folder_.file(std::string("probe-") + c.how + ".log");
        const auto [status, log] = runExitProbe(c.how, logPath);
        // The open's clear, the key down, then a release of some kind.
        const auto down = log.find("DTR up\n");
        ASSERT_NE(down, std::string::npos) << log;
        // The search starts at the key down, so a line cleared earlier by the open does not pass
        // for the release.
        EXPECT_TRUE(log.find("release all\n", down) != std::string::npos ||
                    log.find("DTR down\n", down) != std::string::npos)
            << log;
        // Status 0 also rules out the probe's own failure codes 2 and 3, and 127 from a failed
        // exec.
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else if (c.signal == SIGSEGV && !WIFSIGNALED(status)) {
            // A sanitizer's handler, chained after ours, reports and exits.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 4)
                << status;
        } else {
            // Releasing the key must not swallow the signal: the parent still has to see the
            // process ended by that same signal.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        }
    }
}

// The serial ioctls on a real port, when the machine has one.
std::string firstSerialPortWithLines() {
    for (const char* pattern : {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"}) {
        for (int n = 0; n < 8; ++n) {
            const std::string path = pattern + std::to_string(n);
            // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port
            // from becoming the controlling terminal.
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            // A negative result means the device reports no modem lines; zero is valid and means
            // none is raised.
            const bool hasLines = keyer::SerialModemLines::get(fd) >= 0;
            ::close(fd);
            if (hasLines)
                return path;
        }
    }
    return std::string();
}

TEST_F(SerialKeyerTest, RealSerialPortLines) {
    const std::string port = firstSerialPortWithLines();
    if (port.empty())
        GTEST_SKIP() << "no serial port with modem lines on this machine (TIOCMGET failed on every "
                        "/dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* that opened); the serial ioctls "
                        "stay untested here";
    std::printf("real serial port: %s\n", port.c_str());
    keyer::useModemLines(nullptr);
    // With no lead or tail PTT moves together with the key, so the lines can be read right after
    // each call without waiting.
    writeSettings("KeyLine=DTR\nPttLine=RTS\nPttLead=0\nPttTail=0\n", port);
    // A second descriptor, opened first (every open raises both lines), reads
    // the lines as the device reports them.
    const int watch = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Masked to the two output lines, since the device's status word also carries input lines that
    // depend on what is plugged in.
    const auto lines = [&] {
        return keyer::SerialModemLines::get(watch) & (keyer::kLineDtr | keyer::kLineRts);
    };
    EXPECT_NE(lines(), 0) << "the kernel raised the lines at the open";
    ASSERT_TRUE(opened());
    EXPECT_EQ(lines(), 0) << "the library's open released both lines at once";
    // Terminal settings belong to the device, not to a descriptor, so what the library set is
    // visible through watch.
    termios settings{};
    ASSERT_EQ(::tcgetattr(watch, &settings), 0);
    EXPECT_TRUE(settings.c_cflag & HUPCL) << "a killed process still drops the lines";
    binding.close();
    EXPECT_EQ(binding.open(0), 0);
    EXPECT_EQ(lines(), 0) << "a later open leaves them released";
    binding.writeData(0, kKeyDownData);
    EXPECT_EQ(lines(), static_cast<int>(keyer::kLineDtr | keyer::kLineRts));
    binding.close();
    EXPECT_EQ(lines(), 0);
    // This time the key is left down and no close follows, so the unload alone has to drop both
    // lines.
    binding.open(0);
    binding.writeData(0, kKeyDownData);
    binding.unload();
    EXPECT_EQ(lines(), 0) << "the unload released the key";
    ::close(watch);
}

} // namespace
