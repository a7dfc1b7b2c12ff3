/*
 * Checks the dialog that records the sound input to a WAV file while the converted text is played.
 * A test typically sets up a session with a converted text and a scripted capture, fills in the
 * file name and calls record(). That call returns once the take is finished or refused, so the
 * messages, the file, the dialog's state and the holder of the capture device are checked right
 * after it. A virtual clock replaces the playback's waits and lets samples arrive in step with
 * them. One test instead goes through a running sound server and gives the recorded file to the
 * command-line receiver to decode.
 */
#include "gui/RecorderDialog.h"
#include "core/playback/MorseRender.h"
#include "core/settings/Settings.h"
#include "core/sound/WavFile.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/ModalRunner.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/ScriptedCapture.h"
#include "tests/support/SoundServer.h"
#include "tests/support/VirtualPlayback.h"
#include "tests/support/WindowSession.h"

#include <QAudioDevice>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace telvane;
using telvane::test::child;
using telvane::test::RecordedMessage;
using Samples = std::vector<std::uint8_t>;

namespace {

// The input as a device delivers it while the play command waits: the samples
// of each wait, numbered so that a sample lost or stored twice shows.
struct TimedInput {
    // The hook keeps this object's address and a reference to the script, so the object must not
    // be copied or moved, and both must outlive the last wait of the playback.
    TimedInput(test::VirtualPlayback& clock, CaptureScript& script) {
        clock.onWait = [this, &script](int ms) {
            // Whole samples only, rounded down: a wait of 250 ms gives 250 * 11025 / 1000 = 2756
            // samples. A test therefore compares with next, the count really fed, and not with a
            // length worked out from the time.
            std::vector<std::uint8_t> samples(std::size_t(ms) * 11025 / 1000);
            for (std::uint8_t& s : samples)
                s = std::uint8_t(next++ % 251);
            script.feed(samples);
        };
    }
    // Runs on across waits, so the numbering has no seam where one wait ends and the next begins.
    // After the playback it is the total number of samples fed.
    std::size_t next = 0;
};

// Returns the sample bytes without the WAV header. Content that parseWav rejects gives an empty
// vector, which a caller sees as a wrong length.
std::vector<std::uint8_t> samplesOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return parseWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
        .value_or(std::vector<std::uint8_t>{});
}

// The silence before the first tone and after the last one, in ms; the
// playback itself sounds E PARIS at level 10 from its first sample and ends
// with the gap after the last dot and the closing wait (24 + 250 ms). The test
// command prints the figures after the run.
void reportSilence(const std::vector<std::uint8_t>& samples, const QString& folder) {
    // Silence is 128 in unsigned 8-bit sound. A sample counts as tone from 21 steps away, so 108
    // to 148 is still silence while 107 and 149 are loud.
    auto loud = [](std::uint8_t v) { return std::abs(int(v) - 128) > 20; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    // Searching backwards makes the distance from rbegin() the number of samples after the last
    // loud one; 3021 of them come to 274 ms.
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    // A recording without a loud sample has no lead or tail to measure, so nothing is printed or
    // written. The backward search then finds nothing either, which is why one check covers both.
    if (first == samples.end())
        return;
    const double lead_ms = double(first - samples.begin()) * 1000 / 11025;
    const double tail_ms = double(last - samples.rbegin()) * 1000 / 11025;
    char line[160];
    std::snprintf(line, sizeof line,
                  "recording of E PARIS at level 10: %.0f ms before the first tone (the "
                  "playback: 0), %.0f ms after the last (the playback: 274)\n",
                  lead_ms, tail_ms);
    std::fputs(line, stdout);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/recording-timing.txt"));
    // Opening with "w" replaces the figures of an earlier run. If the file cannot be opened, the
    // line on stdout remains the only report, and the test does not fail for it.
    if (std::FILE* figures = std::fopen(path.constData(), "w")) {
        std::fputs(line, figures);
        std::fclose(figures);
    }
}

} // namespace

class RecorderDialogTest : public QObject {
    Q_OBJECT

    struct Recording {
        // The script is installed in the session's capture owner, so session has to be declared
        // before script: members are initialised in the order of declaration. The dialog is
        // created last, when the level is set and the text is converted.
        Recording() : script(CaptureScript::install(session.windows->capture())) {
            session.settings().playLevel = 10;
            child<ImeLineEdit>(session.mainWindow(), "inputEdit")->setText("SOS");
            session.mainWindow().convert();
            dialog = session.windows->createRecorder();
        }
        // The dialog belongs to this struct. The destructor's body runs before the members are
        // destroyed, so the dialog goes while the session it was created from still exists.
        ~Recording() { delete dialog; }
        QString file(const char* name) { return QString::fromStdString(session.dir.file(name)); }
        test::WindowSession session;
        std::shared_ptr<CaptureScript> script;
        RecorderDialog* dialog;
    };

private slots:
    // The rows fix what counts as an extension: a dot anywhere in the last part of the path, even
    // a trailing one with nothing after it. A dot in a folder name does not count, so
    // /tmp/a.b/take1 still gets .WAV.
    void theChosenNameGetsWavWhenItHasNoExtension_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("field");
        QTest::addRow("take1") << "/tmp/take1"
                               << "/tmp/take1.WAV";
        QTest::addRow("take1.wav") << "/tmp/take1.wav"
                                   << "/tmp/take1.wav";
        QTest::addRow("take1.raw") << "/tmp/take1.raw"
                                   << "/tmp/take1.raw";
        QTest::addRow("take1.") << "/tmp/take1."
                                << "/tmp/take1.";
        QTest::addRow("dot in a folder only") << "/tmp/a.b/take1"
                                              << "/tmp/a.b/take1.WAV";
    }
    void theChosenNameGetsWavWhenItHasNoExtension() {
        QFETCH(QString, chosen);
        QFETCH(QString, field);
        Settings settings;
        CaptureOwner capture;
        RecorderDialog dialog(settings, capture);
        const FileDialogRunner previous =
            setFileDialogRunner([&](QWidget*, const FileDialogRequest& request) {
                // On failure QCOMPARE leaves the enclosing function with a plain return, which a
                // lambda that must return a file name cannot contain. The inner lambda returns
                // nothing and so gives the macro a place to return from.
                [&] { QCOMPARE(request.filter, QStringLiteral("WAVファイル (*.WAV)")); }();
                return std::optional<QString>(chosen);
            });
        QTest::mouseClick(child<QPushButton>(dialog, "fileButton"), Qt::LeftButton);
        // Put back before the comparison, because a failing QCOMPARE leaves the test at once and
        // later tests would be left with a runner that refers to locals that are gone.
        setFileDialogRunner(previous);
        QCOMPARE(child<QLineEdit>(dialog, "fileNameEdit")->text(), field);
    }

    void okWithAnEmptyNameWarns() {
        Recording r;
        r.dialog->record();
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ファイル名を指定してください！", "Telvane", MessageIcon::Warning}}));
        // focusWidget() names the child that has the focus within the dialog even when the window
        // is not active, so the check works although this dialog is never shown.
        QCOMPARE(r.dialog->focusWidget(), child<QLineEdit>(*r.dialog, "fileNameEdit"));
        QCOMPARE(r.script->opens, 0);
    }

    // Enter in the file name does what the default button, OK, does.
    void enterInTheFileNameRecordsAsOkDoes() {
        Recording r;
        // QDialog passes Enter on to its default button only if that button is visible, so the
        // dialog must be on screen before the keys are sent.
        r.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.dialog));
        QVERIFY(child<QPushButton>(*r.dialog, "okButton")->isDefault());
        child<QLineEdit>(*r.dialog, "fileNameEdit")->setFocus();
        QTest::keyClick(child<QLineEdit>(*r.dialog, "fileNameEdit"), Qt::Key_Return);
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ファイル名を指定してください！", "Telvane", MessageIcon::Warning}}));
        // Cleared so that the next comparison sees only what the second Enter brings up.
        r.session.recorder.messages.clear();
        const QString bad = r.file("missing/take.wav");
        QTest::keyClicks(child<QLineEdit>(*r.dialog, "fileNameEdit"), bad);
        QTest::keyClick(child<QLineEdit>(*r.dialog, "fileNameEdit"),
                        Qt::Key_Enter); // the keypad's Enter too
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>({{("ファイルを作成できません：" + bad).toStdString(),
                                                "Telvane", MessageIcon::Error}}));
        // Neither attempt gets as far as the device: the name is checked and the file tried before
        // the capture is opened.
        QCOMPARE(r.script->opens, 0);
    }

    void recordingsKeepEverySampleOnceInOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("shorter than a buffer") << "E";
        QTest::addRow("several buffers") << "SOS SOS SOS SOS";
    }
    void recordingsKeepEverySampleOnceInOrder() {
        QFETCH(QString, text);
        Recording r;
        test::VirtualPlayback clock(r.session.mainWindow());
        // Must exist before record(), since samples come only from its hook on the clock. The text
        // set below replaces the SOS of the Recording, so it has to be converted again.
        TimedInput input(clock, *r.script);
        child<ImeLineEdit>(r.session.mainWindow(), "inputEdit")->setText(text);
        r.session.mainWindow().convert();
        child<QLineEdit>(*r.dialog, "fileNameEdit")->setText(r.file("take.wav"));
        r.dialog->record();
        QCOMPARE(
            r.session.recorder.messages,
            std::vector<RecordedMessage>({{"録音完了！", "Telvane", MessageIcon::Information}}));
        const std::vector<std::uint8_t> samples = samplesOf(r.file("take.wav"));
        // The length check also catches what the values below cannot: a loss of exactly 251
        // samples at the end of a cycle leaves the numbering intact. Any other gap or repeat
        // shifts the samples after it.
        QCOMPARE(samples.size(), input.next); // all that came, as long as the playback
        for (std::size_t i = 0; i < samples.size(); ++i)
            QCOMPARE(int(samples[i]), int(i % 251));
        QVERIFY(!r.dialog->isRecording());
        QCOMPARE(r.session.windows->capture().holder(), CaptureFeature::None);
        QCOMPARE(r.dialog->result(), int(QDialog::Accepted));
    }

    void aFileThatCannotBeCreatedLeavesTheDialogUsable() {
        Recording r;
        const QString bad = r.file("missing/take.wav");
        // The folder "missing" is never created, so creating the file fails whatever the user's
        // rights are.
        child<QLineEdit>(*r.dialog, "fileNameEdit")->setText(bad);
        r.dialog->record();
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>({{("ファイルを作成できません：" + bad).toStdString(),
                                                "Telvane", MessageIcon::Error}}));
        QVERIFY(r.dialog->isEnabled());
        QVERIFY(child<QPushButton>(*r.dialog, "okButton")->isEnabled() &&
                child<QLineEdit>(*r.dialog, "fileNameEdit")->isEnabled());
        QCOMPARE(r.script->opens, 0);
        QVERIFY(!r.dialog->isRecording());
        QCOMPARE(r.session.windows->capture().holder(), CaptureFeature::None);
    }

    // With no TimedInput on the clock, the rows without a device failure open the capture but get
    // no sample. The last row adds an earlier file under the chosen name.
    void aRecordingThatHoldsNothingWarnsAndLeavesNoFile_data() {
        QTest::addColumn<bool>("noDevice");
        QTest::addColumn<bool>("fileExisted");
        QTest::addRow("no input device") << true << false;
        QTest::addRow("no sample delivered") << false << false;
        QTest::addRow("no sample, a file of the name") << false << true;
    }
    void aRecordingThatHoldsNothingWarnsAndLeavesNoFile() {
        QFETCH(bool, noDevice);
        QFETCH(bool, fileExisted);
        Recording r;
        test::VirtualPlayback clock(r.session.mainWindow());
        r.script->failOpen = noDevice;
        const QString path = r.file("take.wav");
        if (fileExisted) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older take");
        }
        child<QLineEdit>(*r.dialog, "fileNameEdit")->setText(path);
        r.dialog->record();
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>({{"サウンド入力デバイスが見つかりません！", "Telvane",
                                                MessageIcon::Warning}}));
        // A file is there afterwards only if it was there before. An older take must also keep its
        // bytes, so an empty recording may neither truncate nor delete it.
        QCOMPARE(QFile::exists(path), fileExisted);
        if (fileExisted) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("an older take"));
        }
        QVERIFY(r.dialog->isEnabled() && child<QPushButton>(*r.dialog, "okButton")->isEnabled());
        // The dialog has not been accepted, unlike after a completed recording, so the user can
        // try again from it.
        QCOMPARE(r.dialog->result(), 0);
        QVERIFY(!r.dialog->isRecording());
        QCOMPARE(r.session.windows->capture().holder(), CaptureFeature::None);
    }

    void recordsWhatARunningReceptionHears() {
        // The receiver holds the device: the recorder listens to its capture.
        Recording r;
        test::VirtualPlayback clock(r.session.mainWindow());
        CaptureOwner& capture = r.session.windows->capture();
        // Taken before record(), so the recorder finds the device in use and has to listen in
        // instead of opening it.
        QVERIFY(capture.acquire(CaptureFeature::Receiver));
        // One second of a square wave, 60 steps either side of silence: 7 samples at 188, then 7
        // at 68, which is 11025 / 14 = 787.5 Hz. The 2205 samples of silence handed on around it
        // last 200 ms each.
        Samples tone(11025, 128);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::uint8_t>(i % 14 < 7 ? 188 : 68);
        // While the playback runs the reception hands on what it takes.
        connect(r.dialog, &RecorderDialog::playRequested, this, [&] {
            capture.hear(Samples(2205, 128));
            capture.hear(tone);
            capture.hear(Samples(2205, 128));
        });
        child<QLineEdit>(*r.dialog, "fileNameEdit")->setText(r.file("take.wav"));
        r.dialog->record();
        // Listening must not take the device from the receiver, and it has to end with the
        // recording. The test took the device itself, so it also releases it.
        QCOMPARE(capture.holder(), CaptureFeature::Receiver);
        QVERIFY(!capture.isListening(CaptureFeature::Recorder));
        capture.release(CaptureFeature::Receiver);
        QCOMPARE(
            r.session.recorder.messages,
            std::vector<RecordedMessage>({{"録音完了！", "Telvane", MessageIcon::Information}}));
        QFile file(r.file("take.wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray wav = file.readAll();
        // The tone is all there, with no more than the silence around it.
        QVERIFY2(wav.size() >= 46 + qsizetype(tone.size()),
                 qPrintable(QString::number(wav.size())));
        // The 46 bytes are those besides the samples. All that was handed on is 11025 + 2 * 2205 =
        // 15435 samples, an odd number, and RIFF fills an odd chunk up with one byte; hence the 1.
        QVERIFY(wav.size() <= 46 + qsizetype(tone.size() + 2 * 2205 + 1));
        QVERIFY(wav.contains(QByteArray(reinterpret_cast<const char*>(tone.data()), 1000)));
    }

    void theRecordButtonOpensTheDialog() {
        test::WindowSession session;
        QString title;
        // Takes the place of the modal loop, which would otherwise wait for a user. It notes the
        // title and returns as if the dialog had been closed.
        setModalRunner([&](QDialog& dialog) -> int {
            title = dialog.windowTitle();
            return 0;
        });
        child<ImeLineEdit>(session.mainWindow(), "inputEdit")->setText("E");
        session.mainWindow().convert();
        QTest::mouseClick(child<QToolButton>(session.mainWindow(), "recordButton"), Qt::LeftButton);
        // Removed before the comparison, which may leave the test early, because the lambda writes
        // to the local title.
        setModalRunner(nullptr);
        QCOMPARE(title, QStringLiteral("録音"));
    }

    void theRecordedPlaybackDecodesToTheText() {
        if (!test::soundServerRunning())
            QSKIP("no sound server: the test command starts one");
        const QString figures = QDir::currentPath(); // the session moves to its own folder
        // Declared before the session, and so destroyed after it, because the main window is given
        // a pointer to it.
        PulseToneOutput tone;        // not used before: the first recording of a run
        test::WindowSession session; // its device has the real input
        session.mainWindow().setToneOutput(&tone);
        session.settings().playLevel = 10;
        child<ImeLineEdit>(session.mainWindow(), "inputEdit")->setText("E PARIS");
        session.mainWindow().convert();
        std::unique_ptr<RecorderDialog> dialog(session.windows->createRecorder());
        const QString path = QString::fromStdString(session.dir.file("paris.wav"));
        child<QLineEdit>(*dialog, "fileNameEdit")->setText(path);
        dialog->record();
        const std::vector<std::uint8_t> samples = samplesOf(path);
        // One byte is one sample at 11025 per second, so the length in bytes gives the duration
        // directly.
        const double recorded_ms = samples.size() * 1000.0 / 11025;
        // What the playback sounds, from its first tone to the end of its
        // closing wait; the recording holds that and little else.
        const double played_ms =
            renderPlayback(toCp932(child<QLabel>(session.mainWindow(), "outputLabel")->text()),
                           timingForLevel(10))
                .size() *
            1000.0 / 11025;
        qInfo("playback %.0f ms, recording %.0f ms", played_ms, recorded_ms);
        // Runs before the length check, so the figures are there even when that check fails.
        reportSilence(samples, figures);
        // Real devices start and stop with some delay, so the two lengths may differ by up to half
        // a second either way.
        QVERIFY(std::abs(recorded_ms - played_ms) < 500);
        QProcess cli;
        cli.start(QStringLiteral(TELVANE_CLI),
                  // The program holds its own copy of the table open.
                  {"receive", "--table", QStringLiteral(TELVANE_TABLES_DIR "/ENGLISH.CWD"),
                   // A clean input: a low squelch keeps the tones' rise, which
                   // matters for the short elements of the fastest speed.
                   "--squelch", "3", path});
        QVERIFY(cli.waitForFinished(20000));
        const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n');
        // The decoded text is taken from the second line of the output. Without this check, a run
        // that printed nothing would make lines[1] read past the end of the list.
        QVERIFY2(lines.size() >= 2, qPrintable(cli.readAllStandardError()));
        // The detector learns the speed from what it hears, so the first element
        // may come out split; the text proper follows a letter sent for that.
        const QStringList words = lines[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(!words.isEmpty() && words.last() == QStringLiteral("PARIS"), qPrintable(lines[1]));
    }
};

// The application object has to exist before any widget, and the font substitutions are registered
// before the first window is built. The result of qExec becomes the exit code, which is 0 only if
// no test failed.
int main(int argc, char** argv) {
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    RecorderDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RecorderDialogTest.moc"
