/*
 * Drives the sound options dialog through its widgets and checks the globals it shares with the
 * rest of the program, along with the TLV.INI text it leaves behind. A typical case sets globals
 * or a settings file, opens a dialog, works its controls and compares the result. The sampling
 * cases use a scripted capture fed by hand, except the last, which listens to a real tone and is
 * skipped without a sound server. The globals outlive each case, so init and the cases themselves
 * put them back.
 */
#include "CaptureOwner.h"
#include "SoundOptionsDialog.h"
#include "Fonts.h"
#include "QtToneOutput.h"
#include "ScriptedCapture.h"
#include "Settings.h"
#include "SoundServer.h"
#include "TelvaneApplication.h"
#include "WindowSession.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <fstream>

using namespace telvane;
using telvane::test::RecordedMessage;

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. A failed QCOMPARE or QVERIFY returns from the slot at once, so lines
// after it do not run.
class SoundOptionsDialogTest : public QObject {
    Q_OBJECT

    static QImage Meter(SoundOptionsDialog& dialog) { return dialog.levelMeter->grab().toImage(); }

private slots:
    // Runs before each test and again before each data row. SoundLevel, PeakLevel and
    // UseFilterDetector are not reset here, so a case that changes them has to allow for the next
    // one.
    void init() {
        PlayLevel = 5;
        PlayFlg = false;
        USBIF4CW = false;
        NoiseLevel = 0;
    }

    void theDialogShowsTheSettings() {
        PlayLevel = 7;
        PlayFlg = true;
        USBIF4CW = true;
        NoiseLevel = 40;
        SoundOptionsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("サウンドオプション"));
        QCOMPARE(dialog.size(), QSize(319, 349));
        // At 256 pixels wide, a sound level of 0 to 256 takes one pixel per step and a squelch of
        // 0 to 128 takes two.
        QCOMPARE(dialog.levelMeter->size(), QSize(256, 100));
        QCOMPARE(dialog.speedSlider->value(), 7);
        QCOMPARE(dialog.speedValueLabel->text(), QStringLiteral("7"));
        QCOMPARE(dialog.wpmLabel->text(), QStringLiteral("11.4 WPM")); // 55 units of 96 ms
        QVERIFY(dialog.framingCheck->isChecked());
        QVERIFY(dialog.keyerCheck->isChecked());
        QCOMPARE(dialog.squelchSlider->value(), 40);
        QCOMPARE(PeakLevel, 0);
    }

    // The squelch slider writes NoiseLevel as it moves, so Cancel does not bring the old value
    // back. Speed and framing reach their globals only through OK: PlayLevel is still the 5 from
    // init although the slider stood at 9.
    void cancelKeepsAllButTheSquelch() {
        SoundOptionsDialog dialog;
        dialog.speedSlider->setValue(9);
        QCOMPARE(dialog.speedValueLabel->text(), QStringLiteral("9"));
        // A unit of 48 ms: 60000 / (55 * 48) = 22.7.
        QCOMPARE(dialog.wpmLabel->text(), QStringLiteral("22.7 WPM"));
        dialog.squelchSlider->setValue(60);
        dialog.framingCheck->setChecked(true);
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        QCOMPARE(PlayLevel, 5);
        QVERIFY(!PlayFlg);
        QCOMPARE(NoiseLevel, 60);
    }

    void outOfRangeSettings() {
        PlayLevel = 0;
        NoiseLevel = 200;
        SoundOptionsDialog dialog;
        // The constructor itself lowers 200 to 128, before any click.
        QCOMPARE(NoiseLevel, 128);
        QCOMPARE(dialog.speedSlider->value(), 1);
        // The label shows the stored 0 while the slider has clamped it to 1. OK takes the slider's
        // value, and the WPM figure already matches it: with a 240 ms unit, 60000 / (55 * 240) =
        // 4.5.
        QCOMPARE(dialog.speedValueLabel->text(), QStringLiteral("0"));
        QCOMPARE(dialog.wpmLabel->text(), QStringLiteral("4.5 WPM")); // the speed OK stores
        dialog.onOkClicked();
        QCOMPARE(PlayLevel, 1);
        NoiseLevel = -3; // below the range: the bar shows 0, the value stays
        SoundOptionsDialog again;
        QCOMPARE(again.squelchSlider->value(), 0);
        QCOMPARE(NoiseLevel, -3);
    }

    void aStoredSquelchAbove128Becomes128AtStartUp() {
        test::TempDir dir;
        std::ofstream(dir.file("TLV.INI")) << "[Sound]\nNoiseLevel=500\n";
        const QString previous = QDir::currentPath();
        // The windows find TLV.INI through the current folder, so the switch has to come before
        // they are built.
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        {
            // The inner block destroys the windows before the file is read back, so the lowered
            // value must have been saved by then.
            Windows windows;
            QCOMPARE(NoiseLevel, 128);
            windows.form1->close();
        }
        QDir::setCurrent(previous);
        std::ifstream in(dir.file("TLV.INI"));
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(saved.find("NoiseLevel=128") != std::string::npos);
    }

    // The record button is expected on only when play is on and the keyer is off.
    void okSetsTheRecordButton_data() {
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("keyer");
        QTest::addColumn<bool>("record");
        QTest::addRow("play on, keyer off") << true << false << true;
        QTest::addRow("play on, keyer on") << true << true << false;
        QTest::addRow("play off, keyer off") << false << false << false;
    }
    void okSetsTheRecordButton() {
        QFETCH(bool, play);
        QFETCH(bool, keyer);
        QFETCH(bool, record);
        test::WindowSession session;
        session.form().ToolButton3->setEnabled(play);
        // Starts the button in the opposite of the expected state, so the check passes only if OK
        // really changes it. With play and keyer both on, it starts enabled and must end disabled.
        session.form().ToolButton8->setEnabled(!record);
        SoundOptionsDialog dialog(&session.form());
        dialog.keyerCheck->setChecked(keyer);
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        QCOMPARE(session.form().ToolButton8->isEnabled(), record);
        QCOMPARE(USBIF4CW, keyer);
        USBIF4CW = false;
    }

    void theKeyerPortIsShownAndStoredAtOnce() {
        test::WindowSession session;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the dialog reads it. The lower-case rts must still select RTS.
        std::ofstream(session.dir.file("TLV.INI"))
            << "[Keyer]\nUSBIF4CW=0\nPort=/dev/ttyS7\nKeyLine=rts\nPttLine=DTR\n";
        SoundOptionsDialog dialog(&session.form());
        QCOMPARE(dialog.portCombo->currentText(), QStringLiteral("/dev/ttyS7"));
        QVERIFY(dialog.portCombo->isEditable());
        QCOMPARE(dialog.keyLineCombo->currentText(), QStringLiteral("RTS"));
        // The port controls follow the keyer check box, which starts unticked here.
        QVERIFY(!dialog.portCombo->isEnabled());
        dialog.keyerCheck->setChecked(true);
        QVERIFY(dialog.portCombo->isEnabled() && dialog.keyLineCombo->isEnabled());
        // The blanks around the name must be gone in the stored line. Index 0 of the key line
        // combo is DTR, and PttLine, which is not touched here, must survive the write.
        dialog.portCombo->setEditText(QStringLiteral(" /dev/ttyUSB3 "));
        dialog.keyLineCombo->setCurrentIndex(0);
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        // In the file before the program ends: the keyer library reads it there.
        std::ifstream in(session.dir.file("TLV.INI"));
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(saved.find("Port=/dev/ttyUSB3\n") != std::string::npos);
        QVERIFY(saved.find("KeyLine=DTR\n") != std::string::npos);
        QVERIFY(saved.find("PttLine=DTR\n") != std::string::npos);
        QVERIFY(session.recorder.messages.empty());
        USBIF4CW = false;
    }

    // The blanks around the equals sign let the comparison catch a rewrite that keeps the values
    // but changes the layout. The OK pass picks DTR, which equals the default for the absent
    // KeyLine and so counts as no change; the Cancel pass picks a different line, which must be
    // dropped.
    void theKeyerPortIsLeftAloneUnlessChanged() {
        test::WindowSession session;
        const std::string text = "[Keyer]\nPort = /dev/ttyS7\n";
        std::ofstream(session.dir.file("TLV.INI")) << text;
        for (bool ok : {true, false}) {
            SoundOptionsDialog dialog(&session.form());
            dialog.keyLineCombo->setCurrentIndex(ok ? 0 : 1); // DTR is the default
            QTest::mouseClick(ok ? dialog.okButton : dialog.cancelButton, Qt::LeftButton);
            std::ifstream in(session.dir.file("TLV.INI"));
            QCOMPARE(std::string((std::istreambuf_iterator<char>(in)), {}), text);
        }
    }

    void aKeyerPortThatCannotBeStoredIsReported() {
        test::WindowSession session;
        // Loading the settings from a path that does not exist is what makes the later store fail.
        // The dialog must still close as accepted, with a single message.
        loadSettings(session.dir.file("no-such-folder"));
        SoundOptionsDialog dialog(&session.form());
        dialog.portCombo->setEditText(QStringLiteral("/dev/ttyUSB1"));
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        QCOMPARE(session.recorder.messages[0].text,
                 std::string("キーヤーの設定をTLV.INIに書き込めませんでした"));
        QVERIFY(dialog.result() == QDialog::Accepted);
    }

    void theMeterShowsEachSample() {
        auto script = CaptureScript::install();
        SoundOptionsDialog dialog;
        dialog.show();
        QTest::mouseClick(dialog.sampleButton, Qt::LeftButton);
        QVERIFY(SampleFlg);
        QTest::mouseClick(dialog.sampleButton, Qt::LeftButton); // ignored
        QCOMPARE(script->opens, 1);
        struct Case {
            std::uint8_t sample;
            int level;
        };
        // The level is twice the distance from the 8-bit midpoint 128: 0 gives 256, 255 gives 2 *
        // 127 = 254, and 128 is silence. The loudest sample comes first, so the peak must hold at
        // 256 while the level falls.
        for (const Case c : {Case{0, 256}, Case{255, 254}, Case{128, 0}}) {
            script->feed({c.sample});
            QTRY_COMPARE(SoundLevel, c.level);
        }
        QCOMPARE(PeakLevel, 256);
        QTest::mouseClick(dialog.endSampleButton, Qt::LeftButton);
        QVERIFY(!SampleFlg);
        QCOMPARE(SoundLevel, 0);
        QCOMPARE(PeakLevel, 256); // the stop keeps the peak
        QCOMPARE(captureHolder(), CaptureFeature::None);
        // Events of the buffers the reset returned change nothing.
        script->feed({0});
        QTest::qWait(20);
        QCOMPARE(SoundLevel, 0);
        CaptureScript::uninstall();
    }

    void theMeterDrawsItsBars() {
        SoundOptionsDialog dialog;
        NoiseLevel = 20; // squelch bar 40 pixels
        SoundLevel = 100;
        PeakLevel = 0;
        // Each grab paints the meter afresh from the globals, so changing one and grabbing again
        // is enough. The checks sit on both sides of each edge: a bar 40 pixels wide covers
        // columns 0 to 39.
        const QImage meter = Meter(dialog);
        const QColor lime(0, 255, 0), red(255, 0, 0), black(0, 0, 0);
        QCOMPARE(meter.pixelColor(39, 10), lime);
        QCOMPARE(meter.pixelColor(40, 10), black);
        QCOMPARE(meter.pixelColor(0, 9), black);
        QCOMPARE(meter.pixelColor(0, 44), lime);
        QCOMPARE(meter.pixelColor(0, 45), black);
        QCOMPARE(meter.pixelColor(99, 55), lime);
        QCOMPARE(meter.pixelColor(100, 55), black);
        QCOMPARE(meter.pixelColor(0, 89), red); // the peak at 0: one red column
        QCOMPARE(meter.pixelColor(1, 60), lime);
        PeakLevel = 150;
        const QImage peak = Meter(dialog);
        // The peak mark is two columns wide, PeakLevel - 1 and PeakLevel. At 0 the left one falls
        // outside the meter, hence the single red column above.
        QCOMPARE(peak.pixelColor(149, 60), red);
        QCOMPARE(peak.pixelColor(150, 60), red);
        QCOMPARE(peak.pixelColor(151, 60), black);
        QCOMPARE(peak.pixelColor(148, 60), black);
        // The receiver's filter detector needs no squelch: no squelch bar.
        UseFilterDetector = true;
        const QImage filter = Meter(dialog);
        // Put back before the checks, since a failing one would leave it set for later cases.
        UseFilterDetector = false;
        QCOMPARE(filter.pixelColor(0, 10), black);
        QCOMPARE(filter.pixelColor(99, 55), lime);
        SoundLevel = 0;
    }

    void samplingIsRefusedWhileTheReceiverCaptures() {
        test::MessageRecorder recorder;
        auto script = CaptureScript::install();
        QVERIFY(acquireCapture(CaptureFeature::Receiver));
        SoundOptionsDialog dialog;
        dialog.startSampling();
        // Given back before the checks for the same reason. That opens stays 0 shows the owner is
        // asked before the device is opened.
        releaseCapture(CaptureFeature::Receiver);
        QVERIFY(!SampleFlg);
        QCOMPARE(script->opens, 0);
        QCOMPARE(recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"サウンド入力は他の機能で使用中です！", "Telvane", MessageIcon::Warning}}));
        CaptureScript::uninstall();
    }

    void closingWhileSamplingStopsIt() {
        auto script = CaptureScript::install();
        // On the heap so that it can be deleted while the notice is still queued, before the event
        // loop runs again in qWait.
        auto* dialog = new SoundOptionsDialog;
        dialog->startSampling();
        QVERIFY(script->running);
        script->feed({0}); // a full buffer: its notice waits in the queue
        dialog->reject();
        QVERIFY(!SampleFlg);
        QVERIFY(!script->running);
        QCOMPARE(captureHolder(), CaptureFeature::None);
        const auto sound = SoundLevel;
        const auto peak = PeakLevel;
        delete dialog; // the waiting notice goes with it
        QTest::qWait(20);
        QCOMPARE(SoundLevel, sound);
        QCOMPARE(PeakLevel, peak);
        QCOMPARE(captureHolder(), CaptureFeature::None);
        CaptureScript::uninstall();
    }

    void aPlayingToneShowsOnTheMeter() {
        if (!test::soundServerRunning())
            QSKIP("no sound server: the test command starts one");
        QtToneOutput tone;
        QVERIFY(tone.prepare());
        SoundOptionsDialog dialog;
        dialog.show();
        dialog.startSampling();
        tone.keyDown();
        // Polls with the event loop running, which lets captured buffers reach the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(PeakLevel > 0, 1500);
        tone.keyUp();
        // The dialog's other controls still respond while it samples.
        QTest::mouseClick(dialog.framingCheck, Qt::LeftButton);
        QVERIFY(dialog.framingCheck->isChecked());
        dialog.stopSampling();
    }
};

// The application object must exist before any widget, and as the first local it also outlives the
// test object.
int main(int argc, char** argv) {
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    SoundOptionsDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SoundOptionsDialogTest.moc"
