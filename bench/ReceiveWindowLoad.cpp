// The receive window's cost while it receives, as a user's machine pays it:
// the real windows on the display, a generated recording fed through the
// capture seam at the pace of real time, and the process's CPU time over the
// reception. Prints the CPU time per second of sound, once with the waterfall
// shown and once with it hidden, so that its own share is seen.
//
//   receive_window_load [--seconds N] [--squelch] [--wpm W] [--two-second-buffers]
//                       [--band N]
//
// --two-second-buffers has the filter detector read two-second buffers
// without the waterfall, as the window did before it read live (the
// reception starts with the squelch and switches to the filter detector).
//
// --band N reads every signal (「全信号」) of a band of N stations, 400 to
// 2600 Hz apart by equal steps at 15 to 35 WPM, each starting a little later
// than the one below it; the band list and the waterfall's labels are drawn.
//
// Run it under a real X server (Xvfb) so that painting costs what it does.

#include "bench/TestRecording.h"
#include "core/settings/Settings.h"
#include "gui/AppWindows.h"
#include "gui/BandPanel.h"
#include "gui/DecodeWindow.h"
#include "gui/MainWindow.h"
#include "gui/ReceiveWindow.h"
#include "platform/audio/CaptureOwner.h"
#include "tests/support/ScriptedCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace telvane;

namespace {

double processCpu_s() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Result {
    double cpu_s = 0;
    double sound_s = 0;
    int bandRows = 0; // rows of the band list at the end
};

// One reception of the recording, fed in 50 ms steps as time passes.
Result receive(AppWindows& windows, const std::vector<std::uint8_t>& sound, bool waterfallShown,
               bool twoSecondBuffers) {
    const std::shared_ptr<CaptureScript> script = CaptureScript::install(windows.capture());
    const bool filter = windows.settings().useFilterDetector;
    if (twoSecondBuffers)
        windows.settings().useFilterDetector = false;
    windows.openReceiveWindows();
    ReceiveWindow& receiver = windows.receiveWindow();
    if (twoSecondBuffers)
        receiver.findChild<QCheckBox*>(QStringLiteral("filterDetectorCheck"))->setChecked(filter);
    if (auto* waterfall = receiver.findChild<QWidget*>(QStringLiteral("waterfallView")))
        waterfall->setVisible(waterfallShown);
    // Let the windows settle before the clock starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    Result result;
    const double cpuBefore = processCpu_s();
    QElapsedTimer clock;
    clock.start();
    std::size_t fed = 0;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto due = std::min<std::size_t>(
            sound.size(), static_cast<std::size_t>(clock.elapsed() * 11025 / 1000));
        if (due > fed) {
            script->feed(std::vector<std::uint8_t>(sound.begin() + std::ptrdiff_t(fed),
                                                   sound.begin() + std::ptrdiff_t(due)));
            fed = due;
        }
        if (fed >= sound.size())
            loop.quit();
    });
    tick.start(50);
    loop.exec();
    result.cpu_s = processCpu_s() - cpuBefore;
    result.sound_s = double(sound.size()) / 11025;
    result.bandRows =
        receiver.findChild<BandPanel*>(QStringLiteral("bandPanel"))->signalList().rowCount();
    receiver.stop();
    receiver.close();
    windows.decodeWindow().hide();
    CaptureScript::uninstall(windows.capture());
    return result;
}

// Stations side by side, as a receiver's passband holds them: each keys its
// own text at its own pitch and speed, the higher ones starting later.
std::vector<std::uint8_t> bandOf(int stations, double seconds) {
    const auto length = static_cast<std::size_t>(seconds * 11025);
    std::vector<int> sum(length, 0);
    for (int s = 0; s < stations; ++s) {
        RecordingConditions conditions;
        conditions.seed = 100 + static_cast<std::uint32_t>(s);
        conditions.pitch_hz = stations > 1 ? 400 + 2200.0 * s / (stations - 1) : 700;
        conditions.wpm = stations > 1 ? 15 + 20.0 * ((s * 7) % stations) / (stations - 1) : 20;
        conditions.level = 0.08;
        conditions.snr_db = 20;
        conditions.lead_s = 0.5 + 0.4 * s;
        conditions.characters = static_cast<std::size_t>(seconds * conditions.wpm / 1.2 / 10) + 1;
        const std::vector<std::uint8_t> one = makeRecording(conditions).samples;
        for (std::size_t i = 0; i < std::min(length, one.size()); ++i)
            sum[i] += one[i] - 128;
    }
    std::vector<std::uint8_t> sound(length);
    for (std::size_t i = 0; i < length; ++i)
        sound[i] = static_cast<std::uint8_t>(std::clamp(128 + sum[i], 0, 255));
    return sound;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    double wpm = 20;
    bool squelch = false;
    bool twoSecondBuffers = false;
    int band = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--wpm") && i + 1 < argc)
            wpm = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--squelch"))
            squelch = true;
        else if (!std::strcmp(argv[i], "--two-second-buffers"))
            twoSecondBuffers = true;
        else if (!std::strcmp(argv[i], "--band") && i + 1 < argc)
            band = std::max(1, std::atoi(argv[++i]));
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // A working folder with the bundled tables, as the program has.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("telvane-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"ENGLISH.CWD", "JAPANESE.CWD"})
        std::filesystem::copy_file(std::filesystem::path(TELVANE_TABLES_DIR) / name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    QDir::setCurrent(QString::fromStdString(folder.string()));

    RecordingConditions conditions;
    conditions.wpm = wpm;
    conditions.snr_db = 10;
    conditions.characters = static_cast<std::size_t>(seconds * wpm / 1.2 / 10) + 1;
    std::vector<std::uint8_t> sound = makeRecording(conditions).samples;
    if (band > 0)
        sound = bandOf(band, seconds);
    sound.resize(static_cast<std::size_t>(seconds * 11025), 128);

    {
        AppWindows windows;
        windows.settings().useFilterDetector = !squelch || band > 0;
        windows.settings().readWholeBand = band > 0;
        windows.settings().squelchLevel = 10;
        windows.mainWindow().show();
        const Result shown = receive(windows, sound, !twoSecondBuffers, twoSecondBuffers);
        const Result hidden = receive(windows, sound, false, twoSecondBuffers);
        if (band > 0)
            std::printf("every signal of a band of %d stations, %.0f s of sound, %d rows listed\n",
                        band, shown.sound_s, shown.bandRows);
        else
            std::printf("detector: %s%s, %.0f s of sound at %.0f WPM\n",
                        squelch ? "squelch" : "filter",
                        twoSecondBuffers ? " in two-second buffers" : "", shown.sound_s, wpm);
        std::printf("CPU per second of sound, waterfall shown:  %.1f ms (%.2f %% of one core)\n",
                    1000 * shown.cpu_s / shown.sound_s, 100 * shown.cpu_s / shown.sound_s);
        std::printf("CPU per second of sound, waterfall hidden: %.1f ms (%.2f %% of one core)\n",
                    1000 * hidden.cpu_s / hidden.sound_s, 100 * hidden.cpu_s / hidden.sound_s);
        std::printf("the waterfall's share:                     %.1f ms (%.2f %% of one core)\n",
                    1000 * (shown.cpu_s - hidden.cpu_s) / shown.sound_s,
                    100 * (shown.cpu_s - hidden.cpu_s) / shown.sound_s);
        windows.mainWindow().close();
    }
    std::filesystem::remove_all(folder);
    return 0;
}
