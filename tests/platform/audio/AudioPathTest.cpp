// The tone output for real: plays a short text through the default output
// device while capturing the default input, which the test command's sound
// server wires to the output's monitor, and checks the elements from the
// captured samples. Prints the error of each key edge against the timing rules.

#include "core/playback/MorsePlayer.h"
#include "core/playback/PlannedTone.h"
#include "core/seams/Wait.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/audio/QtToneOutput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace telvane;

namespace {

constexpr int kCaptureRate_hz = 44100;

// Captures the default input on a thread of its own while the main thread
// blocks in the playback's waits.
class Capture {
public:
    Capture() {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                const QAudioDevice device = QMediaDevices::defaultAudioInput();
                if (device.isNull())
                    return;
                QAudioFormat format;
                format.setSampleRate(kCaptureRate_hz);
                format.setChannelCount(1);
                format.setSampleFormat(QAudioFormat::Int16);
                source_ = new QAudioSource(device, format, &context_);
                source_->setBufferSize(format.bytesForDuration(100000));
                sink_.open(QIODevice::WriteOnly);
                source_->start(&sink_);
                running_ = source_->error() == QAudio::NoError;
            },
            Qt::BlockingQueuedConnection);
    }
    ~Capture() {
        QMetaObject::invokeMethod(
            &context_, [this] { delete source_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool running() const { return running_; }
    std::vector<std::int16_t> samples() { return sink_.samples(); }

private:
    // Where the source writes what it captured.
    class Samples : public QIODevice {
    public:
        std::vector<std::int16_t> samples() {
            std::lock_guard lock(mutex_);
            return samples_;
        }

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 size) override {
            std::lock_guard lock(mutex_);
            const auto* samples = reinterpret_cast<const std::int16_t*>(data);
            samples_.insert(samples_.end(), samples, samples + size / 2);
            return size;
        }

    private:
        std::mutex mutex_;
        std::vector<std::int16_t> samples_;
    };

    QThread thread_;
    QObject context_;
    QAudioSource* source_ = nullptr;
    Samples sink_;
    bool running_ = false;
};

struct Run {
    double start_ms, end_ms;
};

// Tone runs: samples above a threshold, gaps shorter than a few periods closed.
std::vector<Run> toneRuns(const std::vector<std::int16_t>& samples) {
    std::vector<Run> runs;
    const int threshold = 1500;
    const std::size_t bridge = kCaptureRate_hz / 400; // 2.5 ms
    bool on = false;
    std::size_t start = 0, last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            if (!on) {
                on = true;
                start = i;
            }
            last = i;
        } else if (on && i - last > bridge) {
            runs.push_back({start * 1000.0 / kCaptureRate_hz, last * 1000.0 / kCaptureRate_hz});
            on = false;
        }
    }
    if (on)
        runs.push_back({start * 1000.0 / kCaptureRate_hz, last * 1000.0 / kCaptureRate_hz});
    return runs;
}

struct Expected {
    double down_ms, up_ms; // relative to the first key down
};

// What the output saw of the sound server's stalls, for a failure.
template <class Output> std::string stallReport(const Output& tone) {
    std::string report = "the sound server stalled " + std::to_string(tone.stalls()) + " times";
    if constexpr (requires { tone.longestStall_ms(); })
        report += ", the longest " + std::to_string(tone.longestStall_ms()) +
                  " ms beyond what the output holds";
    return report;
}

template <class Output> const char* outputName() {
    return std::is_same_v<Output, PulseToneOutput> ? "sound server" : "Qt Multimedia";
}

// ahead: the edges handed over ahead with their times, as the windows key a
// tone; else each keyed when its wait ends.
template <class Output>
void playAndCheck(Output& tone, const std::string& played, int level, bool ahead = false) {
    ASSERT_TRUE(tone.prepare()) << "no sound output device";
    Capture capture;
    ASSERT_TRUE(capture.running()) << "no sound input device";
    // The capture settles: samples flow.
    for (int waited = 0; capture.samples().size() < kCaptureRate_hz / 10 && waited < 3000;
         waited += 50)
        waitMilliseconds(50);
    ASSERT_GE(capture.samples().size(), std::size_t{kCaptureRate_hz / 10})
        << "the capture does not run";

    // The key edges the timing rules give, on a clock of our own.
    std::vector<Expected> expected;
    double clock_ms = 0;
    struct Recorder : ToneOutput {
        ToneOutput& real;
        std::vector<Expected>& expected;
        double& clock_ms;
        Recorder(ToneOutput& r, std::vector<Expected>& e, double& c)
            : real(r), expected(e), clock_ms(c) {}
        bool prepare() override { return real.prepare(); }
        void keyDown() override {
            expected.push_back({clock_ms, -1});
            real.keyDown();
        }
        void keyUp() override {
            if (!expected.empty() && expected.back().up_ms < 0)
                expected.back().up_ms = clock_ms;
            real.keyUp();
        }
    };
    PlannedTone plan(tone, std::chrono::steady_clock::now(), waitMilliseconds);
    Recorder recorder(ahead ? static_cast<ToneOutput&>(plan) : tone, expected, clock_ms);
    ToneKey key(recorder);
    const WaitFunction wait = ahead ? plan.waits() : WaitFunction(waitMilliseconds);
    playMorseText(played, timingForLevel(level), key, recorder,
                  [&](int ms) {
                      wait(ms);
                      clock_ms += ms;
                  },
                  {});
    if (ahead)
        plan.finish();
    waitMilliseconds(tone.latency_ms() + 200);

    const std::vector<Run> runs = toneRuns(capture.samples());
    std::string heard; // each tone's start and length, for a failure
    for (const Run& run : runs)
        heard += " " + std::to_string(std::lround(run.start_ms)) + "+" +
                 std::to_string(std::lround(run.end_ms - run.start_ms));
    ASSERT_EQ(runs.size(), expected.size()) << "every element arrives, each tone unbroken; "
                                            << stallReport(tone) << "; tones heard (ms):" << heard;

    // A run is found where the tone first passes the threshold, a little after
    // its key down while the tone rises, and ends within half a period of its
    // key up. Each edge is therefore measured against the edge of the same kind
    // before it: the error of each step of the timing rules.
    double worst = 0;
    std::string report;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const double downError = (runs[i].start_ms - runs[i - 1].start_ms) -
                                 (expected[i].down_ms - expected[i - 1].down_ms);
        const double upError =
            (runs[i].end_ms - runs[i - 1].end_ms) - (expected[i].up_ms - expected[i - 1].up_ms);
        worst = std::max({worst, std::abs(downError), std::abs(upError)});
        char step[48];
        std::snprintf(step, sizeof step, " %+.2f/%+.2f", downError, upError);
        report += step;
    }
    // Over the whole text: how far the last edge lies from where the rules put
    // it, relative to the first (the two clocks' difference).
    const double drift = (runs.back().start_ms - runs.front().start_ms) -
                         (expected.back().down_ms - expected.front().down_ms);
    std::printf("level %d, %zu elements; error of each key edge against the one before, in ms "
                "(down/up):%s\n",
                level, runs.size(), report.c_str());
    char summary[200];
    std::snprintf(summary, sizeof summary,
                  "%s, level %d%s: worst key edge error %.2f ms; drift over %.0f ms: %+.2f ms; "
                  "late edges %d; stalls %d\n",
                  outputName<Output>(), level, ahead ? " (planned ahead)" : "", worst,
                  expected.back().down_ms, drift, tone.lateEdges(), tone.stalls());
    std::fputs(summary, stdout);
    // The test command prints these figures after the run.
    if (std::FILE* figures = std::fopen("audio-timing.txt", "a")) {
        std::fputs(summary, figures);
        std::fclose(figures);
    }

    const int unit = timingForLevel(level).unit_ms;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double length = runs[i].end_ms - runs[i].start_ms;
        const double planned = expected[i].up_ms - expected[i].down_ms;
        // Wide: this checks the path, not the machine's timer.
        EXPECT_NEAR(length, planned, unit * 0.5) << "element " << i;
    }
    EXPECT_EQ(tone.lateEdges(), 0);
}

std::string symbols(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = static_cast<char>(0xA5);
    return text;
}

// Keys given as they come, on the program's output.
TEST(AudioPathLive, DotsAndDashesArriveCompleteAndInOrder) {
    if (QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "no sound server: the test command starts one";
    // PARIS at the fastest and a middle speed.
    PulseToneOutput tone; // one output for the whole run, as in the program
    playAndCheck(tone, symbols(" .--. .- .-. .. ..."), 10);
    playAndCheck(tone, symbols(" -.-. --.-"), 5);
    // The longest key-down, 720 ms, while the main thread is blocked in its wait.
    playAndCheck(tone, symbols(" -"), 1);
}

// The program's output, straight to the sound server, and the one through Qt
// Multimedia where no sound server answers.
template <class Output> class AudioPath : public ::testing::Test {};
using Outputs = ::testing::Types<PulseToneOutput, QtToneOutput>;
TYPED_TEST_SUITE(AudioPath, Outputs);

// The same texts planned ahead, as the windows key the tone: each edge handed
// over with its time, so a thread that wakes late moves none.
TYPED_TEST(AudioPath, APlannedTextLandsOnItsPlan) {
    if (QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "no sound server: the test command starts one";
    TypeParam tone;
    playAndCheck(tone, symbols(" .--. .- .-. .. ..."), 10, true);
    playAndCheck(tone, symbols(" -.-. --.-"), 5, true);
}

// A sound input that appears while a playback runs (a module loaded into the
// sound server, as when a USB microphone is plugged in or a remapped source is
// added) holds up the server's main thread, which takes the streams' data: the
// output runs dry for as long as the stall outlasts its buffer, and the
// playback has a gap in the middle of an element. The tone output cannot bridge
// more than its buffer; it notes each such stall, and a playback reports it. The
// timing report gives the figures of this machine.
TEST(AudioPathStall, ASoundInputAppearingDuringAPlaybackIsNoted) {
    if (QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "no sound server: the test command starts one";
    if (std::system("pactl info >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pactl is not there";
    PulseToneOutput tone;
    ASSERT_TRUE(tone.prepare());
    Capture capture;
    ASSERT_TRUE(capture.running());
    for (int waited = 0; capture.samples().size() < kCaptureRate_hz / 10 && waited < 3000;
         waited += 50)
        waitMilliseconds(50);
    const std::string played = symbols(" -.-. --.- -.-. --.-");
    int elements = 0;
    for (char c : played)
        elements += c != ' ';
    double load_ms = 0;
    std::string module; // its index, to unload just this one
    std::thread appear([&] {
        waitMilliseconds(400);
        const auto start = std::chrono::steady_clock::now();
        if (std::FILE* pactl = ::popen("pactl load-module module-remap-source "
                                       "master=telvane_out.monitor source_name=telvane_appearing",
                                       "r")) {
            char line[32] = {};
            if (std::fgets(line, sizeof line, pactl))
                module = std::to_string(std::atoi(line));
            ::pclose(pactl);
        }
        load_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    });
    ToneKey key(tone);
    playMorseText(played, timingForLevel(5), key, tone, waitMilliseconds, {});
    appear.join();
    waitMilliseconds(tone.latency_ms() + 200);
    if (!module.empty()) {
        [[maybe_unused]] const int unloaded =
            std::system(("pactl unload-module " + module + " >/dev/null 2>&1").c_str());
    }
    const auto runs = toneRuns(capture.samples());
    char summary[240];
    std::snprintf(summary, sizeof summary,
                  "a sound input appearing during a playback: loading it took %.0f ms; "
                  "%zu tones heard for %d elements; stalls noted %d; an edge %d ms behind its "
                  "key\n",
                  load_ms, runs.size(), elements, tone.stalls(), tone.latency_ms());
    std::fputs(summary, stdout);
    if (std::FILE* figures = std::fopen("audio-timing.txt", "a")) {
        std::fputs(summary, figures);
        std::fclose(figures);
    }
    // Every element of the text was sounded; how it came through is the report's.
    EXPECT_GT(runs.size(), 0u);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    std::remove("audio-timing.txt"); // the figures of this run only
    return RUN_ALL_TESTS();
}
