/*
 * Drives the receive and decode windows with scripted sound input instead of a device. Samples fed
 * to the script arrive in the receive window in whole buffers, a detector turns them into dots and
 * dashes in Edit1 of the decode window, and the chosen code table turns those into text in Memo1.
 * Stopping the capture reads what is left in the unfinished buffer. The tests share global state,
 * such as NoiseLevel, UseFilterDetector and the holder of the sound input, so each builds its own
 * Reception and must leave the input free.
 */
#include "CaptureOwner.h"
#include "CwReceiver.h"
#include "Fonts.h"
#include "MorseRender.h"
#include "ScriptedCapture.h"
#include "Settings.h"
#include "ShowCW.h"
#include "ShowString.h"
#include "TelvaneApplication.h"
#include "TestRecording.h"
#include "WindowSession.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace telvane;
using telvane::test::RecordedMessage;
using Samples = std::vector<std::uint8_t>;

namespace {

// What the play command sounds for a text, as the input would hear it.
Samples Keyed(const std::string& morse, int level) {
    // The texts here write a dot as '.', but RenderPlayback is given the byte 0xA5 for it, so the
    // copy is converted first.
    std::string played = morse;
    for (char& c : played)
        if (c == '.')
            c = char(0xA5);
    return RenderPlayback(played, TimingForLevel(level));
}

QString Dots(QString text) {
    return text.replace('.', QStringLiteral("･"));
}

} // namespace

class ReceiveWindowTest : public QObject {
    Q_OBJECT

    struct Reception {
        // Members are built in declaration order, so the windows exist before the script is
        // installed. The destructor body runs before the members go, so the script is uninstalled
        // while the windows are still alive. NoiseLevel is global and is set again for every test.
        Reception() : script(CaptureScript::Install()) { NoiseLevel = 10; }
        ~Reception() { CaptureScript::Uninstall(); }
        test::WindowSession session;
        std::shared_ptr<CaptureScript> script;
        TForm4& receive() { return *session.windows->form4; }
        TForm5& decode() { return *session.windows->form5; }
        void Open() { QTest::mouseClick(session.form().ToolButton11, Qt::LeftButton); }
    };

private slots:
    void buffersAreReadAsTheyComeAndTheStopReadsTheRest() {
        Reception r;
        r.script->asConsumed = true;
        r.Open();
        QVERIFY(r.receive().isVisible());
        QVERIFY(r.decode().isVisible());
        QCOMPARE(r.receive().windowTitle(), QStringLiteral("CW受信(データ取得中)"));
        QVERIFY(r.receive().Button1->isEnabled());
        QVERIFY(!r.receive().Button2->isEnabled());
        QVERIFY(!r.receive().TrackBar1->isEnabled());
        QCOMPARE(r.decode().ListBox1->count(), 2); // the main window's list and selection
        QCOMPARE(r.decode().SelectedLanguage(), 0);

        // SOS, then more than a buffer of silence and a T that stays in the
        // last, unfinished buffer.
        Samples sound = Keyed(" ... --- ...", 8);
        // 50000 samples hold two full buffers of 22050, so 44100 are read while the capture runs.
        // The remaining 5900 and the T wait for the stop. 128 is the silent middle of unsigned
        // 8-bit samples.
        sound.resize(50000, 128);
        const Samples t = Keyed(" -", 8);
        sound.insert(sound.end(), t.begin(), t.end());
        r.script->Feed(sound);
        // The buffers arrive through the event loop, so the check is retried while events are
        // processed instead of being made once.
        QTRY_COMPARE(r.receive().ReceivedAudio().size(), std::size_t{44100});
        QCOMPARE(r.decode().Edit1->text().trimmed(), Dots("... --- ..."));
        QCOMPARE(r.decode().Memo1->toPlainText().trimmed(), QStringLiteral("SOS"));

        QTest::mouseClick(r.receive().Button1, Qt::LeftButton);
        QCOMPARE(r.receive().ReceivedAudio().size(), sound.size());
        QCOMPARE(r.decode().Memo1->toPlainText().trimmed(), QStringLiteral("SOS T"));
        QVERIFY(!CaptureActive);
        QCOMPARE(CaptureHolder(), CaptureFeature::None);
        QVERIFY(r.receive().Button2->isEnabled() && r.receive().Button3->isEnabled());
        QVERIFY(!r.receive().Button1->isEnabled());
        // The scale is counted in samples, and a stop sets it to the full length, so the whole
        // reception is in view.
        QCOMPARE(r.receive().TrackBar1->maximum(), int(sound.size()));
        QCOMPARE(r.receive().TrackBar1->value(), int(sound.size()));
        // With everything in view there is nothing left to scroll, yet the maximum is 1, not 0.
        QCOMPARE(r.receive().ScrollBar1->maximum(), 1);
        QVERIFY(r.session.recorder.messages.empty());
    }

    void stopBeforeTheFirstBufferIsFull() {
        Reception r;
        r.Open();
        // 1000 samples do not fill a buffer of 22050, so processing events must deliver nothing;
        // only the stop collects them.
        r.script->Feed(Samples(1000, 128));
        QCoreApplication::processEvents();
        QCOMPARE(r.receive().ReceivedAudio().size(), std::size_t{0});
        r.receive().Button1Click();
        QCOMPARE(r.receive().ReceivedAudio().size(), std::size_t{1000});
        QCOMPARE(r.decode().Edit1->text(), QStringLiteral("  ")); // silence
        // Events of the returned buffers change nothing but the index.
        QTest::qWait(50);
        QCOMPARE(r.receive().ReceivedAudio().size(), std::size_t{1000});
    }

    void stopWithADeviceThatFailedToOpen() {
        Reception r;
        r.script->failOpen = true;
        r.Open();
        QVERIFY(r.receive().isVisible());
        r.receive().Button1Click();
        QCOMPARE(r.receive().ReceivedAudio().size(), std::size_t{0});
        // With no samples there is no length to scale to, so the stop leaves the track bar's range
        // and value alone.
        QCOMPARE(r.receive().TrackBar1->maximum(), 100); // kept
        QCOMPARE(r.receive().TrackBar1->value(), 2);
        const QImage view = r.receive().PaintBox1->grab().toImage();
        // An empty reception still paints a black centre line on white, so one pixel on the line
        // and one 20 rows above it are enough to tell.
        const int middle = view.height() / 2;
        QCOMPARE(view.pixelColor(100, middle), QColor(Qt::black));
        QCOMPARE(view.pixelColor(100, middle - 20), QColor(Qt::white));
    }

    void closingDuringACaptureStopsItFirst() {
        Reception r;
        r.Open();
        r.script->Feed(Samples(5000, 128));
        // Hidden beforehand so that its being visible after the close proves that the stop ran.
        r.decode().hide();
        r.receive().close();
        QVERIFY(!CaptureActive);
        QVERIFY(r.decode().isVisible());                              // the stop shows it again
        QCOMPARE(r.receive().ReceivedAudio().size(), std::size_t{0}); // released
        QCOMPARE(CaptureHolder(), CaptureFeature::None);
    }

    void acquireAgainStartsAfresh() {
        Reception r;
        r.script->asConsumed = true;
        r.Open();
        r.script->Feed(Keyed(" --", 8));
        r.receive().Button1Click();
        // The runs must exist before the restart, or finding them empty afterwards would prove
        // nothing. The cast to a reference throws unless the squelch is the detector in use, so
        // this test needs the filter box unticked.
        QVERIFY(!dynamic_cast<const CwReceiver&>(r.receive().Receiver()).RunList().empty());
        QTest::mouseClick(r.receive().Button3, Qt::LeftButton);
        QVERIFY(CaptureActive);
        QCOMPARE(r.script->opens, 2);
        QCOMPARE(r.receive().ReceivedAudio().size(), std::size_t{0});
        const auto& squelch = dynamic_cast<const CwReceiver&>(r.receive().Receiver());
        QVERIFY(squelch.RunList().empty());
        QCOMPARE(squelch.LongestMark(), 0);
        QCOMPARE(r.decode().Edit1->text(), QString());
        QCOMPARE(r.decode().Memo1->toPlainText(), QString());
        r.receive().Button1Click();
    }

    void aSecondShowStartsNoSecondCapture() {
        Reception r;
        r.Open();
        r.Open();
        QCOMPARE(r.script->opens, 1);
        r.receive().Button1Click();
    }

    void theReceptionIsRefusedWhileAnotherFeatureHoldsTheInput() {
        Reception r;
        QVERIFY(AcquireCapture(CaptureFeature::Recorder));
        r.Open();
        // Released before the first check, because a failing check returns from the test at once
        // and would leave the input held for the tests that follow.
        ReleaseCapture(CaptureFeature::Recorder);
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"サウンド入力は他の機能で使用中です！", "Telvane", MessageIcon::Warning}}));
        QVERIFY(!r.receive().isVisible());
        QCOMPARE(r.script->opens, 0);
        QVERIFY(!CaptureActive);
    }

    void theWaveformShowsAndScrollsTheReception() {
        Reception r;
        r.script->asConsumed = true;
        r.Open();
        // Five seconds make 55125 samples: two full buffers, 44100, come in while the capture
        // runs, and the stop adds the last 11025.
        Samples sound(5 * 11025, 128);
        for (std::size_t i = 11025; i < 22050; ++i)
            sound[i] = i % 2 ? 228 : 28; // a loud second
        r.script->Feed(sound);
        QTRY_COMPARE(r.receive().ReceivedAudio().size(), std::size_t{44100});
        r.receive().Button1Click();
        QCOMPARE(r.receive().TrackBar1->value(), int(sound.size()));
        QImage view = r.receive().PaintBox1->grab().toImage();
        const int width = view.width();
        // Counts the columns that have a blue pixel more than 50 rows from the middle. The trace
        // of silence stays near the middle and is not counted, so the result is the width of the
        // loud part. The break keeps a tall column from counting more than once.
        auto blueColumns = [&](const QImage& image) {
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
        r.receive().TrackBar1->setValue(int(sound.size()) / 4);
        // The scroll range is the part that does not fit: 55125 / 4 gives 13781 samples in view,
        // which leaves 41344.
        QCOMPARE(r.receive().ScrollBar1->maximum(), int(sound.size()) - int(sound.size()) / 4);
        // The view now runs from sample 11026 to about 24807, and the loud second ends at 22050.
        // So about 11024 of 13781 columns' worth, 80 percent, is loud, just above the three
        // quarters asked for.
        r.receive().ScrollBar1->setValue(11025 + 1);
        view = r.receive().PaintBox1->grab().toImage();
        QVERIFY(blueColumns(view) > width * 3 / 4);
        // A scale below the width spreads its samples over the view.
        r.receive().TrackBar1->setValue(10);
        view = r.receive().PaintBox1->grab().toImage();
        QVERIFY(blueColumns(view) > width / 2);
    }

    void theFilterDetectorReadsNoisyKeyingAndTheChoiceSurvivesARestart() {
        RecordingSpec spec;
        spec.seed = 11;
        spec.characters = 16;
        spec.snr_db = 0;
        spec.level = 0.1;
        const Recording recording = MakeRecording(spec);
        {
            Reception r;
            QVERIFY(!r.receive().CheckBox1->isChecked());
            r.script->asConsumed = true;
            r.Open();
            // Clicked after the capture has started but before any sample is fed, so the choice
            // must take effect on a running reception.
            QTest::mouseClick(r.receive().CheckBox1, Qt::LeftButton);
            QVERIFY(UseFilterDetector);
            r.script->Feed(recording.samples);
            // Integer division drops the unfinished buffer: 50000 samples would give 44100.
            // Waiting for the full length would time out, since the rest comes only with the stop.
            const std::size_t full = recording.samples.size() / 22050 * 22050;
            QTRY_COMPARE(r.receive().ReceivedAudio().size(), full);
            r.receive().Button1Click();
            QCOMPARE(r.decode().Memo1->toPlainText().trimmed(),
                     QString::fromStdString(recording.text));
            // What was heard as tone lies in a thin bar under the trace.
            QVERIFY(!r.receive().MarkSpans().empty());
            const QImage view = r.receive().PaintBox1->grab().toImage();
            // Counts the columns whose pixel in the second row from the bottom has the bar's red.
            // Keying has both tones and gaps, so a bar that is nearly absent or nearly unbroken
            // fails the two bounds.
            int marked = 0;
            for (int x = 0; x < view.width(); ++x)
                marked += view.pixelColor(x, view.height() - 2) == QColor(220, 0, 0);
            QVERIFY(marked > view.width() / 10);
            QVERIFY(marked < view.width() * 9 / 10);
            // Unticked, the same reception goes through the squelch, which
            // cannot read it; ticked again, it reads as before.
            // The decoded text is the symbols' own, not partly the other detector's.
            auto decodedAfresh = [&] {
                const QString shown = r.decode().Memo1->toPlainText();
                r.decode().Edit1KeyDown(Qt::Key_Return);
                return shown == r.decode().Memo1->toPlainText();
            };
            r.receive().CheckBox1->click();
            QVERIFY(!UseFilterDetector);
            QVERIFY(r.decode().Memo1->toPlainText().trimmed() !=
                    QString::fromStdString(recording.text));
            QVERIFY(decodedAfresh());
            r.receive().CheckBox1->click();
            QCOMPARE(r.decode().Memo1->toPlainText().trimmed(),
                     QString::fromStdString(recording.text));
            QVERIFY(decodedAfresh());
            // Closing the main window stores the choice; the next start finds it.
            r.session.form().close();
            // Cleared so that a true value after the rebuild can only come from the stored
            // settings.
            UseFilterDetector = false;
            r.session.windows.reset();
            r.session.windows.emplace();
            QVERIFY(UseFilterDetector);
            QVERIFY(r.session.windows->form4->CheckBox1->isChecked());
        }
        // The flag outlives the windows, so it is put back to the unticked state that this test
        // itself expects at its start.
        UseFilterDetector = false;
    }

    // The rows fix how spaces are read. A space after a code ends it and adds nothing, so "... ---
    // " gives "SO"; a space with no code before it becomes a space in the text, so two between
    // codes give "S S" and three alone stay three. A code missing from the table is dropped
    // without a trace, and a last code needs no space after it.
    void theDecodeWindowDecodesWithTheChosenTable_data() {
        QTest::addColumn<QString>("symbols");
        QTest::addColumn<QString>("text");
        QTest::addRow("leading space") << " ... --- ..."
                                       << " SOS";
        QTest::addRow("word gap") << "...  ..."
                                  << "S S";
        QTest::addRow("unknown code") << "... ............ ..."
                                      << "SS";
        QTest::addRow("trailing space") << "... --- "
                                        << "SO";
        QTest::addRow("trailing code") << "... ---"
                                       << "SO";
        QTest::addRow("spaces only") << "   "
                                     << "   ";
    }
    void theDecodeWindowDecodesWithTheChosenTable() {
        QFETCH(QString, symbols);
        QFETCH(QString, text);
        Reception r;
        r.decode().SetLanguages({"ENGLISH", "JAPANESE"}, 0);
        r.decode().Edit1->setText(Dots(symbols));
        QTest::keyClick(r.decode().Edit1, Qt::Key_Return);
        QCOMPARE(r.decode().Memo1->toPlainText(), text);
        // The table must not stay open once the decoding is done.
        QVERIFY(!TableIsOpen());
    }

    void choosingAnotherLanguageDecodesTheSameSymbols() {
        Reception r;
        r.decode().SetLanguages({"ENGLISH", "JAPANESE"}, 0);
        // ".-.-" has no letter in the English table, so only the A appears at first; the Japanese
        // table reads the same two codes as イ and ロ.
        r.decode().Edit1->setText(Dots(".- .-.-"));
        QTest::keyClick(r.decode().Edit1, Qt::Key_Return);
        QCOMPARE(r.decode().Memo1->toPlainText(), QStringLiteral("A"));
        // Selecting the row is enough to decode again; no Return is sent.
        r.decode().ListBox1->setCurrentRow(1);
        QCOMPARE(r.decode().Memo1->toPlainText(), QStringLiteral("イロ"));
    }

    void enterWithNoSelectionWarns() {
        // Neither Open nor SetLanguages is called here, so the language list has no selection. The
        // warning must come before Memo1 is touched, hence the text put there first.
        Reception r;
        r.decode().Edit1->setText(Dots("..."));
        r.decode().Memo1->setPlainText("kept");
        QTest::keyClick(r.decode().Edit1, Qt::Key_Return);
        QCOMPARE(r.session.recorder.messages,
                 std::vector<RecordedMessage>({{"変換に使用するファイルが指定されていません！",
                                                "Telvane", MessageIcon::Warning}}));
        QCOMPARE(r.decode().Memo1->toPlainText(), QStringLiteral("kept"));
    }
};

int main(int argc, char** argv) {
    // Widgets need an application object first, so it is created before the test object, whose
    // sessions build the windows. The exit code is qExec's result, 0 when no test failed.
    TelvaneApplication app(argc, argv);
    RegisterFontSubstitutions();
    ReceiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReceiveWindowTest.moc"
