/*
 * Runs the reception from scripted sound input to decoded text and checks both windows on the way.
 * A Reception brings together a WindowSession and a scripted capture, which a test feeds with
 * unsigned 8-bit samples, 128 being silence. Full buffers of 22050 samples are taken over while
 * the event loop runs, and stop() takes over the unfinished rest. The samples collect in
 * receivedAudio, a detector turns them into symbols in the decode window's symbolEdit, and the
 * chosen table turns these into decodedText. The capture's holder tells which feature has the
 * input, and it must be None again once the last user has stopped.
 */
#include "gui/ReceiveWindow.h"
#include "bench/TestRecording.h"
#include "core/playback/MorseRender.h"
#include "core/receive/SquelchDetector.h"
#include "core/settings/Settings.h"
#include "gui/AppWindows.h"
#include "gui/DecodeWindow.h"
#include "gui/SoundOptionsDialog.h"
#include "gui/TableSwitchBox.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/BoxEventLoop.h"
#include "tests/support/FindChild.h"
#include "tests/support/ReceptionSession.h"
#include "tests/support/WindowSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

using namespace telvane;
using telvane::test::child;
using telvane::test::RecordedMessage;
using Samples = std::vector<std::uint8_t>;

namespace {

// What the play command sounds for a text, as the input would hear it.
Samples keyed(const std::string& morse, int level) {
    // Works on a copy in which dots become the byte 0xA5, the form in which renderPlayback is
    // given them here; dashes and spaces stay. The cast is needed because 0xA5 does not fit a
    // signed char. The callers begin their text with a space, so a pause comes before the first
    // element.
    std::string played = morse;
    for (char& c : played)
        if (c == '.')
            c = char(0xA5);
    return renderPlayback(played, timingForLevel(level));
}

// symbolEdit holds half-width middle dots, not full stops, so symbols entered or expected there go
// through here. The text is taken by value, which leaves the caller's string unchanged.
QString dots(QString text) {
    return text.replace('.', QStringLiteral("･"));
}

// A click on an item as the mouse does it: press, release, on its rectangle.
void clickItem(QListWidget& list, int row) {
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the list around it.
    const QRect rect = list.visualItemRect(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Looks for pure blue, the colour of a sound's trace, and stops at the first such pixel. A view
// that shows no sound has none.
bool hasBlue(const QImage& image) {
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == QColor(Qt::blue))
                return true;
    return false;
}

// Each box stays open for a while, as a user reads it, with its event loop
// running: long enough for the wave-input notices that wait to arrive.
std::function<bool()> openFor(int ms) {
    // Shared because std::function may copy the lambda, and the copies must use the same timer.
    // With openFor(200) the first call starts the timer and answers false; later calls answer
    // false until 200 ms have passed, and then one answers true.
    auto timer = std::make_shared<QElapsedTimer>();
    return [timer, ms] {
        if (!timer->isValid())
            timer->start();
        if (timer->elapsed() < ms)
            return false;
        timer->invalidate(); // the next box starts its own time
        return true;
    };
}

// Compared as a whole, so text, title and icon all have to match.
const RecordedMessage kNoLanguage{"変換に使用するファイルが指定されていません！", "Telvane",
                                  MessageIcon::Warning};

} // namespace

// Checks placed directly after stop(), without waiting, require that it has done its work before
// it returns. The QTRY checks are used where buffers come through the event loop, and a wait after
// a stop shows that late notices change nothing.
class ReceiveWindowTest : public QObject {
    Q_OBJECT

    struct Reception : test::ReceptionSession {
        // Set before open(), so the reception starts with this squelch whatever the default is.
        Reception() { session.settings().squelchLevel = 10; }
        void noLanguage() {
            // Row -1 clears the selection in the main window. The decode window takes over list
            // and selection when the reception opens, so this has to be called before open().
            child<QListWidget>(session.mainWindow(), "languageList")->setCurrentRow(-1);
        }
        // The selected table goes away while the program runs.
        void tableGone() { std::filesystem::remove(session.dir.path() / "ENGLISH.CWD"); }
    };

private slots:
    void buffersAreReadAsTheyComeAndTheStopReadsTheRest() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        QVERIFY(r.receive().isVisible());
        QVERIFY(r.decode().isVisible());
        QCOMPARE(r.receive().windowTitle(), QStringLiteral("CW受信(データ取得中)"));
        QVERIFY(child<QPushButton>(r.receive(), "stopButton")->isEnabled());
        QVERIFY(!child<QPushButton>(r.receive(), "closeButton")->isEnabled());
        QVERIFY(!child<QSlider>(r.receive(), "scaleSlider")->isEnabled());
        QCOMPARE(child<QListWidget>(r.decode(), "languageList")->count(),
                 2); // the main window's list and selection
        QCOMPARE(r.decode().selectedLanguage(), 0);

        // SOS, then more than a buffer of silence and a T that stays in the
        // last, unfinished buffer.
        Samples sound = keyed(" ... --- ...", 8);
        // Pads with silence to 50000 samples: two full buffers end at 44100, and the T begins at
        // 50000, inside the third. Only the stop can deliver it.
        sound.resize(50000, 128);
        const Samples t = keyed(" -", 8);
        sound.insert(sound.end(), t.begin(), t.end());
        r.script->feed(sound);
        QTRY_COMPARE(r.receive().receivedAudio().size(), std::size_t{44100});
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text().trimmed(),
                 dots("... --- ..."));
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 QStringLiteral("SOS"));

        QTest::mouseClick(child<QPushButton>(r.receive(), "stopButton"), Qt::LeftButton);
        // Compared without waiting: the click on the stop button takes over the remaining samples
        // before it returns.
        QCOMPARE(r.receive().receivedAudio().size(), sound.size());
        // The silence between S and T runs across buffers and is still read as a word gap, so the
        // detector has to keep its state from one buffer to the next.
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 QStringLiteral("SOS T"));
        QVERIFY(!r.receive().isReceiving());
        QCOMPARE(r.capture().holder(), CaptureFeature::None);
        QVERIFY(child<QPushButton>(r.receive(), "closeButton")->isEnabled() &&
                child<QPushButton>(r.receive(), "acquireButton")->isEnabled());
        QVERIFY(!child<QPushButton>(r.receive(), "stopButton")->isEnabled());
        // After a stop the scale reaches up to the number of samples and is set to all of them.
        // Nothing is then left to scroll, for which the bar's maximum is 1 and not 0.
        QCOMPARE(child<QSlider>(r.receive(), "scaleSlider")->maximum(), int(sound.size()));
        QCOMPARE(child<QSlider>(r.receive(), "scaleSlider")->value(), int(sound.size()));
        QCOMPARE(child<QScrollBar>(r.receive(), "scrollBar")->maximum(), 1);
        QVERIFY(r.session.recorder.messages.empty());
    }

    void stopBeforeTheFirstBufferIsFull() {
        Reception r;
        r.open();
        // 1000 samples are far short of 22050, so running the event loop hands nothing over; they
        // come with the stop.
        r.script->feed(Samples(1000, 128));
        QCoreApplication::processEvents();
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{0});
        r.receive().stop();
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{1000});
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text(),
                 QStringLiteral("  ")); // silence
        // Events of the returned buffers change nothing but the index.
        QTest::qWait(50);
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{1000});
    }

    void stopWithADeviceThatFailedToOpen() {
        Reception r;
        // The window shows all the same, and the stop has to cope with a capture that never ran:
        // there are no samples, and the slider keeps its 100 and 2 instead of taking a range of 0.
        r.script->failOpen = true;
        r.open();
        QVERIFY(r.receive().isVisible());
        r.receive().stop();
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{0});
        QCOMPARE(child<QSlider>(r.receive(), "scaleSlider")->maximum(), 100); // kept
        QCOMPARE(child<QSlider>(r.receive(), "scaleSlider")->value(), 2);
        // Without samples the view is a black line at mid-height on white, so the pixel 20 rows
        // above it must be white.
        const QImage view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
        const int middle = view.height() / 2;
        QCOMPARE(view.pixelColor(100, middle), QColor(Qt::black));
        QCOMPARE(view.pixelColor(100, middle - 20), QColor(Qt::white));
    }

    void closingDuringACaptureStopsItFirst() {
        Reception r;
        r.open();
        r.script->feed(Samples(5000, 128));
        // Hidden first, so that finding it visible after the close proves that the stop showed it.
        r.decode().hide();
        r.receive().close();
        QVERIFY(!r.receive().isReceiving());
        QVERIFY(r.decode().isVisible());                              // the stop shows it again
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{0}); // released
        QCOMPARE(r.capture().holder(), CaptureFeature::None);
    }

    void acquireAgainStartsAfresh() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        r.script->feed(keyed(" --", 8));
        r.receive().stop();
        // The cast to a reference throws std::bad_cast if another detector is in use, so the test
        // relies on the filter detector being off.
        QVERIFY(!dynamic_cast<const SquelchDetector&>(r.receive().receiver()).runList().empty());
        QTest::mouseClick(child<QPushButton>(r.receive(), "acquireButton"), Qt::LeftButton);
        QVERIFY(r.receive().isReceiving());
        QCOMPARE(r.script->opens, 2);
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{0});
        // The receiver is fetched again, because what counts is the one that serves the new
        // reception. Runs or a longest mark left from the old keying would influence how the new
        // one is read.
        const auto& squelch = dynamic_cast<const SquelchDetector&>(r.receive().receiver());
        QVERIFY(squelch.runList().empty());
        QCOMPARE(squelch.longestMark(), 0);
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text(), QString());
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(), QString());
        r.receive().stop();
    }

    void noticesOfTheLastCaptureDoNotReachTheNext() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        // 30000 is 22050 + 7950. The value 100 differs from the 128 fed later, so samples carried
        // over into the next reception would show.
        r.script->feed(Samples(30000, 100)); // a full buffer and part of the next
        r.receive().stop();                  // their notices still wait
        QTest::mouseClick(child<QPushButton>(r.receive(), "acquireButton"), Qt::LeftButton);
        r.script->feed(Samples(5000, 128));
        QTest::qWait(100);
        // Neither a late notice nor the 5000 new samples, which fill no buffer, may add anything
        // here. The stop then yields the new ones alone.
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{0});
        r.receive().stop();
        QCOMPARE(r.receive().receivedAudio(), Samples(5000, 128));
    }

    void aSecondShowStartsNoSecondCapture() {
        Reception r;
        r.open();
        // The second call finds the reception running and must leave its device alone.
        r.open();
        QCOMPARE(r.script->opens, 1);
        r.receive().stop();
    }

    void theReceptionIsRefusedWhileAnotherFeatureHoldsTheInput() {
        Reception r;
        // With the recorder as holder the refusal has to come before the device is touched: opens
        // stays 0 and the window stays hidden.
        QVERIFY(r.capture().acquire(CaptureFeature::Recorder));
        r.open();
        r.capture().release(CaptureFeature::Recorder);
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"サウンド入力は他の機能で使用中です！", "Telvane", MessageIcon::Warning}}));
        QVERIFY(!r.receive().isVisible());
        QCOMPARE(r.script->opens, 0);
        QVERIFY(!r.receive().isReceiving());
    }

    void theWaveformShowsAndScrollsTheReception() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        // Five seconds of 11025 samples, 55125 in all, of which the second one swings 100 above
        // and below silence. Two buffers make 44100; the last 11025 come with the stop.
        Samples sound(5 * 11025, 128);
        for (std::size_t i = 11025; i < 22050; ++i)
            sound[i] = i % 2 ? 228 : 28; // a loud second
        r.script->feed(sound);
        QTRY_COMPARE(r.receive().receivedAudio().size(), std::size_t{44100});
        r.receive().stop();
        QCOMPARE(child<QSlider>(r.receive(), "scaleSlider")->value(), int(sound.size()));
        QImage view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
        const int width = view.width();
        auto blueColumns = [&](const QImage& image) {
            // Counts columns, not pixels: the first blue pixel more than 50 rows from the middle
            // settles a column. Blue nearer to the middle line does not count as loud.
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixelColor(x, y) == QColor(Qt::blue) &&
                        std::abs(y - image.height() / 2) > 50) {
                        ++count;
                        break;
                    }
            return count;
        };
        // k samples per pixel: the loud second is a fifth of the width.
        QVERIFY(std::abs(blueColumns(view) - width / 5) <= 4);
        QCOMPARE(r.receive().windowTitle(), QStringLiteral("CW受信"));
        // A quarter of the samples across the view: the rest can be scrolled.
        child<QSlider>(r.receive(), "scaleSlider")->setValue(int(sound.size()) / 4);
        // 55125 / 4 gives 13781 samples in view, which leaves 41344 to scroll. The division is
        // written as in the setValue call, so both round alike.
        QCOMPARE(child<QScrollBar>(r.receive(), "scrollBar")->maximum(),
                 int(sound.size()) - int(sound.size()) / 4);
        // The view now begins at about the start of the loud second and covers 13781 samples, some
        // 11024 of them loud: 80 percent, above the three quarters asked for below.
        child<QScrollBar>(r.receive(), "scrollBar")->setValue(11025 + 1);
        view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
        QVERIFY(blueColumns(view) > width * 3 / 4);
        // A scale below the width spreads its samples over the view.
        child<QSlider>(r.receive(), "scaleSlider")->setValue(10);
        view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
        // With ten samples over the whole width, ten separate columns would not be enough; the
        // trace has to cover the space between them.
        QVERIFY(blueColumns(view) > width / 2);
    }

    void stopWithNoLanguageFeedsTheRemainderOnce() {
        Reception r;
        // As the box keeps the event loop running, notices of the returned buffers can arrive
        // while it is open. The remainder must still be taken over just once, so the size below
        // has to equal that of the dash.
        test::runBoxesWithEventLoop(r.session.recorder, openFor(200));
        r.noLanguage();
        r.open();
        const Samples dash = keyed(" -", 8);
        r.script->feed(dash);
        r.receive().stop();
        QTest::qWait(50); // the notices of the returned buffers
        QCOMPARE(r.receive().receivedAudio().size(), dash.size());
        // The symbols are found without a table; only turning them into text needs one, and that
        // brings the single warning.
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text().trimmed(),
                 QStringLiteral("-"));
        QCOMPARE(r.session.recorder.messages, std::vector<RecordedMessage>({kNoLanguage}));
        QVERIFY(!child<QPushButton>(r.receive(), "stopButton")->isEnabled());
    }

    void aTableGoneDuringTheReceptionStillReadsIt() {
        // The tables are read once as the reception begins.
        Reception r;
        test::runBoxesWithEventLoop(r.session.recorder, openFor(200));
        r.open();
        // Removed after open(), so the text can no longer be read from the file, and no box may
        // appear.
        r.tableGone();
        const Samples dash = keyed(" -", 8);
        r.script->feed(dash);
        r.receive().stop();
        QCOMPARE(r.receive().receivedAudio().size(), dash.size());
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text().trimmed(),
                 QStringLiteral("-"));
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 QStringLiteral("T"));
        QCOMPARE(r.session.recorder.messages.size(), std::size_t{0});
        QVERIFY(!r.receive().isReceiving());
    }

    void aTableGoneBeforeTheReceptionWarnsOnceAndTheBuffersGoOn() {
        Reception r;
        r.script->asConsumed = true;
        r.tableGone();
        r.open();
        Samples sound = keyed(" ... --- ...", 8);
        // Four full buffers, and 3000 samples left for the stop. If a buffer warned by itself,
        // there would be four boxes instead of one.
        sound.resize(4 * 22050 + 3000, 128);
        r.script->feed(sound);
        // The limit is raised above the five seconds that QTRY_COMPARE waits by default, as four
        // buffers have to come through.
        QTRY_COMPARE_WITH_TIMEOUT(r.receive().receivedAudio().size(), std::size_t{4 * 22050},
                                  10000);
        // One box that leaves the windows usable, while the symbols come.
        QCOMPARE(r.session.recorder.messages.size(), std::size_t{1});
        QVERIFY(r.session.recorder.messages[0].text.find("ENGLISH.CWD") != std::string::npos);
        QCOMPARE(r.session.recorder.openNotices.size(), std::size_t{1});
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text().trimmed(),
                 dots("... --- ..."));
        r.receive().stop();
        QVERIFY(r.receive().receivedAudio() == sound); // each sample once, in order
    }

    void theMeterShowsTheLevelWhileAReceptionRuns() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        SoundOptionsDialog* options = r.session.windows->createSoundOptions();
        options->show();
        QTest::mouseClick(child<QPushButton>(*options, "sampleButton"), Qt::LeftButton);
        QVERIFY(options->isSampling());
        QVERIFY(r.session.recorder.messages.empty()); // not refused: it listens
        // A tone of 60 either side of silence: the bar shows 120.
        Samples tone(22050, 128);
        // Periods of 14 samples, seven at 188 and seven at 68. The level is the distance between
        // the two, 188 - 68 = 120, not the 60 on one side.
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::uint8_t>(i % 14 < 7 ? 188 : 68);
        // The meter shows the sound as it comes, long before the reception's
        // two-second block is full.
        r.script->feed(Samples(tone.begin(), tone.begin() + 1050));
        QTRY_COMPARE(options->soundLevel(), 120);
        QCOMPARE(r.receive().receivedAudio().size(), std::size_t{0});
        // 1050 + 21000 samples make exactly one buffer of 22050, so the reception gets the whole
        // tone without a stop.
        r.script->feed(Samples(tone.begin() + 1050, tone.end()));
        QCOMPARE(options->peakLevel(), 120);
        // The reception reads on meanwhile, and is the one that holds the device.
        QCOMPARE(r.capture().holder(), CaptureFeature::Receiver);
        QTRY_COMPARE(r.receive().receivedAudio().size(), tone.size());
        // 終了 stops the meter, not the reception.
        QTest::mouseClick(child<QPushButton>(*options, "endSampleButton"), Qt::LeftButton);
        QVERIFY(!options->isSampling());
        QCOMPARE(options->soundLevel(), 0);
        QVERIFY(r.receive().isReceiving());
        // A stopped reception ends the meter's sampling with it.
        QTest::mouseClick(child<QPushButton>(*options, "sampleButton"), Qt::LeftButton);
        QVERIFY(options->isSampling());
        // The meter only listened to the reception's capture and had none of its own, so nothing
        // is left for it to sample.
        r.receive().stop();
        QVERIFY(!options->isSampling());
        options->close();
    }

    // The reception takes the default device; the meter is set to another in
    // its dialog. It shows that one, captured beside the reception, when the
    // sound server can; else it shows the reception's and says so.
    void theMeterShowsTheDeviceChosenInItsDialog_data() {
        QTest::addColumn<bool>("twoAtOnce");
        QTest::newRow("two captures at once") << true;
        QTest::newRow("one capture at a time") << false;
    }
    void theMeterShowsTheDeviceChosenInItsDialog() {
        QFETCH(bool, twoAtOnce);
        Reception r;
        // Decides in the script whether a second device can be opened beside the first; the count
        // of opens is then 2 or stays at 1.
        r.script->allowsTwo = twoAtOnce;
        r.script->devices = {{"radio_in", "Radio", false, true},
                             {"usb_mic", "USB Microphone", false, false}};
        r.open();
        SoundOptionsDialog* options = r.session.windows->createSoundOptions();
        options->show();
        // Only the meter's device changes. The reception stays with the default one, as the
        // comparison of its samples below confirms.
        child<QComboBox>(*options, "inputDeviceCombo")->setCurrentIndex(1);
        QTest::mouseClick(child<QPushButton>(*options, "sampleButton"), Qt::LeftButton);
        QVERIFY(options->isSampling());
        QVERIFY(r.session.recorder.messages.empty());
        QCOMPARE(r.script->opens, twoAtOnce ? 2 : 1);
        // A tone of 60 either side of silence on the microphone, silence on
        // the radio: 2.5 s of each, as the two devices capture side by side.
        Samples tone(27 * 1050, 128);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::uint8_t>(i % 14 < 7 ? 188 : 68);
        // 27 * 1050 = 28350 samples for each device: one full buffer of 22050 for the reception
        // and 6300 over. The tone must not get into the reception, and a meter that has to listen
        // in must show the radio's silence, 0.
        r.script->feedDevice("usb_mic", tone);
        r.script->feedDevice("", Samples(tone.size(), 128));
        QTRY_COMPARE(r.receive().receivedAudio().size(), std::size_t{22050});
        QTRY_COMPARE(options->peakLevel(), twoAtOnce ? 120 : 0);
        QVERIFY(r.receive().receivedAudio() == Samples(22050, 128)); // the radio's
        const QString note = child<QLabel>(*options, "meterSourceLabel")->text();
        if (twoAtOnce) {
            QVERIFY(note.isEmpty());
        } else {
            // It names the device it shows, where the meter is.
            QVERIFY2(note.contains(QStringLiteral("Radio")), qPrintable(note));
            QVERIFY(child<QLabel>(*options, "meterSourceLabel")->isVisible());
            QVERIFY(child<LevelMeterView>(*options, "levelMeter")
                        ->accessibleDescription()
                        .contains(QStringLiteral("Radio")));
        }
        // The reception ends: the meter of its own device goes on.
        r.receive().stop();
        // A meter with a capture of its own outlives the reception and becomes the holder of the
        // input; one that listened in ends with it.
        QCOMPARE(options->isSampling(), twoAtOnce);
        if (twoAtOnce) {
            QCOMPARE(r.capture().holder(), CaptureFeature::LevelMeter);
            // A block of silence that brings the level down to 0 shows that the meter still
            // follows the microphone.
            r.script->feedDevice("usb_mic", Samples(1050, 128));
            QTRY_COMPARE(options->soundLevel(), 0);
        }
        QVERIFY(child<QLabel>(*options, "meterSourceLabel")->text().isEmpty() || twoAtOnce);
        QTest::mouseClick(child<QPushButton>(*options, "endSampleButton"), Qt::LeftButton);
        QVERIFY(!options->isSampling());
        QCOMPARE(r.capture().holder(), CaptureFeature::None);
        // The claim on the input and the captures themselves are checked apart: giving up the one
        // without stopping the other would leave a device running.
        QCOMPARE(r.script->runningCount(), 0);
        options->close();
    }

    void withNoLanguageOneWarningShowsAndTheReceptionStaysStoppable() {
        Reception r;
        r.script->asConsumed = true;
        r.noLanguage();
        r.open();
        Samples sound = keyed(" ... --- ...", 8);
        // Exactly three buffers, so all samples come in without a stop and the count can be
        // compared with the full size.
        sound.resize(3 * 22050, 128);
        r.script->feed(sound);
        QTRY_COMPARE(r.receive().receivedAudio().size(), sound.size());
        // The buffers processed while the warning shows still add their symbols.
        QCOMPARE(r.session.recorder.messages, std::vector<RecordedMessage>({kNoLanguage}));
        QCOMPARE(r.session.recorder.openNotices.size(), std::size_t{1});
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text().trimmed(),
                 dots("... --- ..."));
        // 停止 works while it shows.
        QTest::mouseClick(child<QPushButton>(r.receive(), "stopButton"), Qt::LeftButton);
        QVERIFY(!r.receive().isReceiving());
        QCOMPARE(r.session.recorder.messages.size(), std::size_t{1});
        // Once answered, the warning can come again.
        r.session.recorder.answerNotices();
        QTest::mouseClick(child<QPushButton>(r.receive(), "acquireButton"), Qt::LeftButton);
        // One buffer is enough for the second warning, even of silence, since it too has to be
        // decoded.
        r.script->feed(Samples(22050, 128));
        QTRY_COMPARE(r.session.recorder.messages.size(), std::size_t{2});
        // Closed while the second notice is still open; the reception has to end all the same.
        r.receive().close();
        QVERIFY(!r.receive().isReceiving());
    }

    void closingTheMainWindowEndsTheReceptionWithoutABox() {
        Reception r;
        test::runBoxesWithEventLoop(r.session.recorder, openFor(200));
        r.script->asConsumed = true;
        r.noLanguage();
        r.open();
        // One buffer to raise the warning, and 5000 samples more that are still unread when the
        // main window closes.
        r.script->feed(Samples(22050 + 5000, 128));
        QTRY_COMPARE(r.receive().receivedAudio().size(), std::size_t{22050});
        // An answered warning can come again. Answering and clearing it first means that a box
        // raised by the close would be recorded as a new one.
        r.session.recorder.answerNotices();
        r.session.recorder.messages.clear();
        // Connected before close(), because the signal is sent while that call runs.
        QSignalSpy closed(&r.session.mainWindow(), &MainWindow::closed);
        QVERIFY(r.session.mainWindow().close());
        QCOMPARE(closed.count(), 1); // the program's loop ends on it
        QVERIFY(!r.receive().isReceiving());
        QCOMPARE(r.capture().holder(), CaptureFeature::None);
        QVERIFY(!r.script->running);
        QVERIFY(!r.receive().isVisible());
        QVERIFY(!r.decode().isVisible());
        // Gives late notices time to arrive; a warning raised by one of them would be recorded
        // now.
        QTest::qWait(50);
        QVERIFY(r.session.recorder.messages.empty());
    }

    void acquireAgainShowsTheCapturingCaptionAndAnEmptyView() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        Samples sound(30000, 128);
        for (std::size_t i = 0; i < 11025; ++i)
            sound[i] = i % 2 ? 228 : 28;
        r.script->feed(sound);
        QTRY_COMPARE(r.receive().receivedAudio().size(), std::size_t{22050});
        r.receive().stop();
        // Makes sure that blue was there, without which its absence after the new start would
        // prove nothing.
        QVERIFY(hasBlue(child<WaveformView>(r.receive(), "waveformView")->grab().toImage()));
        QCOMPARE(r.receive().windowTitle(), QStringLiteral("CW受信"));
        QTest::mouseClick(child<QPushButton>(r.receive(), "acquireButton"), Qt::LeftButton);
        QCOMPARE(r.receive().windowTitle(), QStringLiteral("CW受信(データ取得中)"));
        const QImage view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
        QVERIFY(!hasBlue(view));
        QCOMPARE(view.pixelColor(100, view.height() / 2), QColor(Qt::black));
        // Checked again after the grab, since painting the view must not change the caption.
        QCOMPARE(r.receive().windowTitle(), QStringLiteral("CW受信(データ取得中)"));
        r.receive().stop();
    }

    void aLanguageChosenWithTheMouseDecodesAtOnce() {
        Reception r;
        // Starts with no selection, so the first click also changes the row.
        r.decode().setLanguages({"ENGLISH", "JAPANESE"}, -1);
        r.decode().show();
        // The clicks aim at the rectangles of the items, which needs the window shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(&r.decode()));
        child<ImeLineEdit>(r.decode(), "symbolEdit")->setText(dots(".- .-.-"));
        clickItem(*child<QListWidget>(r.decode(), "languageList"), 1);
        // In JAPANESE .- is イ and .-.- is ロ. ENGLISH has A for the first and nothing for the
        // second, which is dropped without a mark.
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("イロ"));
        clickItem(*child<QListWidget>(r.decode(), "languageList"), 0);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("A"));
        // Symbols edited by hand: a click on the selected item decodes again.
        child<ImeLineEdit>(r.decode(), "symbolEdit")->setText(dots("..."));
        // The row is already the current one, so there is no change of selection to react to: the
        // decoding has to follow from the click itself.
        clickItem(*child<QListWidget>(r.decode(), "languageList"), 0);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("S"));
        QVERIFY(r.session.recorder.messages.empty());
    }

    void typedDotsBecomeCodeDots() {
        Reception r;
        r.decode().setLanguages({"ENGLISH", "JAPANESE"}, 0);
        QTest::keyClicks(child<ImeLineEdit>(r.decode(), "symbolEdit"), QStringLiteral(".- "));
        // This event carries the full-width middle dot as text only, with no key code.
        QKeyEvent middleDot(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                            QStringLiteral("・"));
        QCoreApplication::sendEvent(child<ImeLineEdit>(r.decode(), "symbolEdit"), &middleDot);
        QTest::keyClicks(child<ImeLineEdit>(r.decode(), "symbolEdit"), QStringLiteral("-- ///"));
        // The full stop, the middle dot and the slash all end as the same half-width dot: ".- " +
        // "." + "-- " + "..." makes .- .-- ..., read as AWS.
        QCOMPARE(child<ImeLineEdit>(r.decode(), "symbolEdit")->text(), dots(".- .-- ..."));
        QTest::keyClick(child<ImeLineEdit>(r.decode(), "symbolEdit"), Qt::Key_Return);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("AWS"));
    }

    void theFilterDetectorReadsNoisyKeyingAndTheChoiceSurvivesARestart() {
        // The fixed seed gives the same recording on each run, so the text can be compared
        // exactly. At 0 dB the signal is no stronger than the noise by the recording's own
        // measure.
        RecordingConditions conditions;
        conditions.seed = 11;
        conditions.characters = 16;
        conditions.snr_db = 0;
        conditions.level = 0.1;
        const Recording recording = makeRecording(conditions);
        {
            Reception r;
            QVERIFY(!child<QCheckBox>(r.receive(), "filterDetectorCheck")->isChecked());
            r.script->asConsumed = true;
            r.open();
            QTest::mouseClick(child<QCheckBox>(r.receive(), "filterDetectorCheck"), Qt::LeftButton);
            QVERIFY(r.session.settings().useFilterDetector);
            r.script->feed(recording.samples);
            // Integer division drops the unfinished buffer: 100000 samples would give 4 * 22050 =
            // 88200. The rest comes with the stop.
            const std::size_t full = recording.samples.size() / 22050 * 22050;
            QTRY_COMPARE(r.receive().receivedAudio().size(), full);
            r.receive().stop();
            QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                     QString::fromStdString(recording.text));
            // What was heard as tone lies in a thin bar under the trace.
            QVERIFY(!r.receive().markSpans().empty());
            const QImage view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
            int marked = 0;
            // Adds 1 for a column whose pixel near the lower edge has the red of the bar. The
            // limits below ask for marks as well as gaps: more than a tenth and less than nine
            // tenths of the width.
            for (int x = 0; x < view.width(); ++x)
                marked += view.pixelColor(x, view.height() - 2) == QColor(220, 0, 0);
            QVERIFY(marked > view.width() / 10);
            QVERIFY(marked < view.width() * 9 / 10);
            // Unticked, the same reception goes through the squelch, which
            // cannot read it; ticked again, it reads as before.
            // The decoded text is the symbols' own, not partly the other detector's.
            auto decodedAfresh = [&] {
                // Remembers the shown text, has the symbols decoded from the start as Return does,
                // and compares. A difference would mean that the text was put together from other
                // symbols than those now shown.
                const QString shown =
                    child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText();
                r.decode().onSymbolKeyDown(Qt::Key_Return);
                return shown == child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText();
            };
            // The click reads the finished reception again with the other detector, without a new
            // capture.
            child<QCheckBox>(r.receive(), "filterDetectorCheck")->click();
            QVERIFY(!r.session.settings().useFilterDetector);
            QVERIFY(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed() !=
                    QString::fromStdString(recording.text));
            QVERIFY(decodedAfresh());
            child<QCheckBox>(r.receive(), "filterDetectorCheck")->click();
            QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                     QString::fromStdString(recording.text));
            QVERIFY(decodedAfresh());
            // Closing the main window stores the choice; the next start finds it.
            r.session.mainWindow().close();
            // The windows are destroyed and built anew, so the choice has to come from what was
            // stored. Pointers to the old widgets are invalid from here on, which is why the box
            // is looked up again.
            r.session.windows.reset();
            r.session.windows.emplace();
            QVERIFY(r.session.settings().useFilterDetector);
            QVERIFY(child<QCheckBox>(r.receive(), "filterDetectorCheck")->isChecked());
        }
    }

    void aMixedContactReadsInLatinAndWabunWhileReceivingAndAfter() {
        Reception r;
        r.script->asConsumed = true;
        r.open();
        QVERIFY(!child<QCheckBox>(r.decode(), "decodeSwitchCheck")->isChecked());
        QCOMPARE(child<QComboBox>(r.decode(), "decodeSwitchTable")->currentText(),
                 QStringLiteral("JAPANESE"));
        child<QCheckBox>(r.decode(), "decodeSwitchCheck")->click();
        // The setting names the table by its file, while the combo box shows the language without
        // the extension.
        QCOMPARE(r.session.settings().decodeSwitch, (TableSwitchSetting{true, "JAPANESE.CWD"}));
        // JA1ABC DE ホレ コンニチハ ラタ 73, sent in ENGLISH but for the kana, and
        // then silence until the second buffer is full.
        Samples sound = keyed(" .--- .- .---- .- -... -.-.  -.. .  -..---  ---- .-.-. -.-. ..-. "
                              "-...  ...-.  --... ...--",
                              8);
        // One more than the full buffers in the sound: 100000 samples would give 4 + 1 = 5 and be
        // padded to 110250. The whole text thus arrives before the stop.
        const std::size_t buffers = sound.size() / 22050 + 1;
        sound.resize(buffers * 22050, 128);
        r.script->feed(sound);
        QTRY_COMPARE(r.receive().receivedAudio().size(), sound.size());
        QVERIFY(r.receive().isReceiving());
        // ホレ and ラタ change the table and leave one blank each; with a word gap on either side that
        // makes three spaces.
        const QString contact = QStringLiteral("JA1ABC DE   コンニチハ   73");
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 contact);
        QTest::mouseClick(child<QPushButton>(r.receive(), "stopButton"), Qt::LeftButton);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 contact);
        // Without the switch the kana are ENGLISH letters, and back again.
        child<QCheckBox>(r.decode(), "decodeSwitchCheck")->click();
        // ENGLISH has nothing for -..---, ---- and ...-., so these are dropped and the word gaps
        // around a sign leave two spaces. The remaining kana .-.-. -.-. ..-. -... read as +CFB.
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 QStringLiteral("JA1ABC DE  +CFB  73"));
        child<QCheckBox>(r.decode(), "decodeSwitchCheck")->click();
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText().trimmed(),
                 contact);
        QVERIFY(r.session.recorder.messages.empty());
    }

    void theDecodeWindowDecodesWithTheChosenTable_data() {
        QTest::addColumn<QString>("symbols");
        QTest::addColumn<QString>("text");
        // The first space has no code before it to end, so it stays as a blank.
        QTest::addRow("leading space") << " ... --- ..."
                                       << " SOS";
        // The first space ends the letter and the second is the word gap, which gives one blank
        // and not two.
        QTest::addRow("word gap") << "...  ..."
                                  << "S S";
        // A code that the table lacks leaves neither a mark nor a blank.
        QTest::addRow("unknown code") << "... ............ ..."
                                      << "SS";
        // The space at the end only closes the O and adds no blank.
        QTest::addRow("trailing space") << "... --- "
                                        << "SO";
        // The end of the text closes the last code as a space would.
        QTest::addRow("trailing code") << "... ---"
                                       << "SO";
        // No code comes before these spaces, so all three are kept.
        QTest::addRow("spaces only") << "   "
                                     << "   ";
    }
    void theDecodeWindowDecodesWithTheChosenTable() {
        QFETCH(QString, symbols);
        QFETCH(QString, text);
        Reception r;
        r.decode().setLanguages({"ENGLISH", "JAPANESE"}, 0);
        child<ImeLineEdit>(r.decode(), "symbolEdit")->setText(dots(symbols));
        QTest::keyClick(child<ImeLineEdit>(r.decode(), "symbolEdit"), Qt::Key_Return);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(), text);
        // Decoding in this window must not leave the program's code table open.
        QVERIFY(!r.session.windows->codeTable().isOpen());
    }

    void choosingAnotherLanguageDecodesTheSameSymbols() {
        Reception r;
        r.decode().setLanguages({"ENGLISH", "JAPANESE"}, 0);
        child<ImeLineEdit>(r.decode(), "symbolEdit")->setText(dots(".- .-.-"));
        QTest::keyClick(child<ImeLineEdit>(r.decode(), "symbolEdit"), Qt::Key_Return);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("A"));
        // Selected from code, without a click or Return: the change of row alone must start the
        // decoding.
        child<QListWidget>(r.decode(), "languageList")->setCurrentRow(1);
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("イロ"));
    }

    void enterWithNoSelectionWarns() {
        Reception r;
        // The reception has not been opened here, so the decode window has no language selected.
        child<ImeLineEdit>(r.decode(), "symbolEdit")->setText(dots("..."));
        // Text put in beforehand shows that the warning leaves the old result standing instead of
        // clearing it.
        child<QPlainTextEdit>(r.decode(), "decodedText")->setPlainText("kept");
        QTest::keyClick(child<ImeLineEdit>(r.decode(), "symbolEdit"), Qt::Key_Return);
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>({{"変換に使用するファイルが指定されていません！",
                                                "Telvane", MessageIcon::Warning}}));
        QCOMPARE(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText(),
                 QStringLiteral("kept"));
    }
};

int main(int argc, char** argv) {
    // The application object must exist before the windows of the tests, and the font
    // substitutions are registered before one is built. The number of failed tests becomes the
    // exit code.
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    ReceiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReceiveWindowTest.moc"
