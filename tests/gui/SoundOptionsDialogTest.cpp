/*
 * Drives the sound options dialog through its child widgets, found by object name, and checks what
 * it shows, what it changes in the settings and the capture device, and what ends up in TLV.INI.
 * The dialogs work directly on the settings and capture they are given, so both are rebuilt before
 * a test starts. Most meter tests install a script in place of the real input, start sampling,
 * feed blocks of 8-bit samples and wait for the level to arrive. Tests that need the main window
 * use a window session or the real application windows in a temporary folder, with a modal runner
 * standing in for the user. The last two play a real tone and are skipped where no sound server
 * runs.
 */
#include "gui/SoundOptionsDialog.h"
#include "core/settings/Settings.h"
#include "gui/AppWindows.h"
#include "gui/MainWindow.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/audio/QtToneOutput.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ModalRunner.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/ScriptedCapture.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowSession.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>

using namespace telvane;
using telvane::test::child;
using telvane::test::RecordedMessage;

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it supplies the rows for the slot of the same name, which then runs once for each row.
class SoundOptionsDialogTest : public QObject {
    Q_OBJECT

    static QImage meter(int squelch, bool showSquelch, int sound, int peak) {
        // Same size as the dialog's meter view, so that the result can be compared pixel for pixel
        // with a grab of the widget. QImage leaves its pixels uninitialised, so the tests that
        // look for black depend on drawMeter painting the background as well as the bars.
        QImage image(256, 100, QImage::Format_RGB32);
        QPainter canvas(&image);
        SoundOptionsDialog::drawMeter(canvas, squelch, showSquelch, sound, peak);
        return image;
    }

    // The dialogs work on this object itself, not on a snapshot: a test sees the squelch change
    // here while the dialog is open, and a change made here shows the next time the meter is
    // painted.
    Settings settings;
    std::optional<CaptureOwner> capture; // with its device, afresh for each test

    // The meter's value as a screen reader reads it.
    static int meterValue(SoundOptionsDialog& dialog) {
        // Goes through the accessibility interface and not through soundLevel(), so that a level
        // which reaches the dialog but not the screen reader fails the test.
        QAccessibleInterface* meter =
            QAccessible::queryAccessibleInterface(child<LevelMeterView>(dialog, "levelMeter"));
        if (!meter || !meter->valueInterface())
            return -1;
        return meter->valueInterface()->currentValue().toInt();
    }

private slots:
    // Qt Test calls this before each test and before each data row. emplace destroys the previous
    // owner before building the new one, so a capture still held or a script installed by one test
    // does not reach the next.
    void init() {
        settings = Settings();
        capture.emplace();
    }

    // The keyer's part says in one line, beside the tick, when the system
    // refuses the keying thread a real-time priority; the reason is in its tip.
    void theKeyerPartSaysWhenThePriorityCannotBeRaised() {
        SoundOptionsDialog dialog(settings, *capture);
        auto* line = child<QLabel>(dialog, "keyingPriorityLabel");
        auto* keyer = child<QCheckBox>(dialog, "keyerCheck");
        dialog.showKeyingPriority("Operation not permitted");
        // The dialog is never shown here, so isVisible would be false for its children in any
        // case. isVisibleTo asks whether the label would appear if the dialog did.
        QVERIFY(line->isVisibleTo(&dialog));
        QCOMPARE(line->text(), QStringLiteral("優先度を上げられません"));
        QVERIFY(line->toolTip().contains(QStringLiteral("Operation not permitted")));
        // The next three checks are about room in the layout: the message must not cover the tick,
        // its text must fit the label's width, and the tick's own caption must not be cut off to
        // make space for it.
        QVERIFY(!line->geometry().intersects(keyer->geometry()));
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
        QVERIFY(keyer->sizeHint().width() <= keyer->width());
        // An empty reason means the priority was raised, and the line goes away again.
        dialog.showKeyingPriority("");
        QVERIFY(!line->isVisibleTo(&dialog));
    }

    void theDialogShowsTheSettings() {
        // Values chosen to differ from the defaults, so that a widget which ignores the settings
        // is noticed.
        settings.playLevel = 7;
        settings.framePlayback = true;
        settings.useKeyer = true;
        settings.squelchLevel = 40;
        SoundOptionsDialog dialog(settings, *capture);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("サウンドオプション"));
        QCOMPARE(dialog.size(), QSize(319, 517));
        QCOMPARE(child<LevelMeterView>(dialog, "levelMeter")->size(), QSize(256, 100));
        QCOMPARE(child<QSlider>(dialog, "speedSlider")->value(), 7);
        QCOMPARE(child<QLabel>(dialog, "speedValueLabel")->text(), QStringLiteral("7"));
        // By the usual reckoning a dot lasts 1200 / WPM milliseconds, so 1200 / 96 = 12.5, which
        // the label rounds up to 13.
        QCOMPARE(child<QLabel>(dialog, "wpmLabel")->text(),
                 QStringLiteral("13 WPM")); // dots of 96 ms: 12.5
        QVERIFY(child<QCheckBox>(dialog, "framingCheck")->isChecked());
        QVERIFY(child<QCheckBox>(dialog, "keyerCheck")->isChecked());
        QCOMPARE(child<QSlider>(dialog, "squelchSlider")->value(), 40);
        QCOMPARE(child<QLabel>(dialog, "squelchValueLabel")->text(), QStringLiteral("40"));
        // The peak belongs to the dialog's own sampling and starts at 0; nothing stored feeds it.
        QCOMPARE(dialog.peakLevel(), 0);
        // Moving the slider must update the number beside it at once, without OK.
        child<QSlider>(dialog, "squelchSlider")->setValue(17);
        QCOMPARE(child<QLabel>(dialog, "squelchValueLabel")->text(), QStringLiteral("17"));
        // Beside the slider, not under it.
        QCOMPARE(child<QLabel>(dialog, "squelchValueLabel")->geometry().top() <
                     child<QSlider>(dialog, "squelchSlider")->geometry().bottom(),
                 true);
        QVERIFY(child<QLabel>(dialog, "squelchValueLabel")->geometry().left() >=
                child<QSlider>(dialog, "squelchSlider")->geometry().right());
    }

    // The squelch acts while its slider moves (the receiver and the meter
    // follow it), but only OK keeps it: キャンセル, Escape and the title bar's
    // close give back the level the dialog opened with.
    void onlyOkKeepsTheSquelch_data() {
        // The first column picks the way out in the test body; the second is the squelch expected
        // afterwards. The dialog opens at 20 and is moved to 80, so 20 means given back and 80
        // means kept.
        QTest::addColumn<QString>("leaving");
        QTest::addColumn<int>("kept");
        QTest::addRow("キャンセル") << QStringLiteral("cancel") << 20;
        QTest::addRow("Escape") << QStringLiteral("escape") << 20;
        QTest::addRow("title bar") << QStringLiteral("close") << 20;
        QTest::addRow("OK") << QStringLiteral("ok") << 80;
    }
    void onlyOkKeepsTheSquelch() {
        QFETCH(QString, leaving);
        QFETCH(int, kept);
        settings.squelchLevel = 20;
        SoundOptionsDialog dialog(settings, *capture);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Speed and framing are changed along with the squelch to show the difference between
        // them: these two reach the settings only through OK, while the squelch is written as it
        // moves and has to be put back.
        child<QSlider>(dialog, "speedSlider")->setValue(9);
        QCOMPARE(child<QLabel>(dialog, "speedValueLabel")->text(), QStringLiteral("9"));
        // Two steps above the 13 WPM of level 7: the dot is down to 1200 / 25 = 48 ms.
        QCOMPARE(child<QLabel>(dialog, "wpmLabel")->text(), QStringLiteral("25 WPM"));
        child<QCheckBox>(dialog, "framingCheck")->setChecked(true);
        // Key events sent to the slider are meant to act as a user's would, so it gets the focus
        // first. This is also why the dialog has to be shown and exposed.
        child<QSlider>(dialog, "squelchSlider")->setFocus();
        QTest::keyClick(child<QSlider>(dialog, "squelchSlider"),
                        Qt::Key_Home); // as a user moves it
        // Home goes to 0, and five page steps then give 80, which makes a page step 16. A change
        // of the slider's page step changes the value expected here and in the OK row.
        for (int step = 0; step < 5; ++step)
            QTest::keyClick(child<QSlider>(dialog, "squelchSlider"), Qt::Key_PageUp);
        QCOMPARE(child<QSlider>(dialog, "squelchSlider")->value(), 80);
        QCOMPARE(settings.squelchLevel, 80); // live while the dialog is open
        if (leaving == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        else if (leaving == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (leaving == QLatin1String("close"))
            dialog.close();
        else
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(settings.squelchLevel, kept);
        // 5 is the default speed level that init put back. With any way out other than OK the 9 on
        // the slider must not have reached the settings.
        QCOMPARE(settings.playLevel, leaving == QLatin1String("ok") ? 9 : 5);
        QCOMPARE(settings.framePlayback, leaving == QLatin1String("ok"));
    }

    // The squelch slider has a caption that the eye and a screen reader find.
    void theSquelchHasACaption() {
        SoundOptionsDialog dialog(settings, *capture);
        // Shown because the caption's isVisible is checked below, which is true only once the
        // window itself is visible.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(child<QLabel>(dialog, "squelchLabel")->text(), QStringLiteral("スケルチ"));
        QVERIFY(child<QLabel>(dialog, "squelchLabel")->isVisible());
        // The buddy link ties the label to the slider for the keyboard and for assistive tools;
        // the accessible name is checked separately because it is what gets read out.
        QCOMPARE(child<QLabel>(dialog, "squelchLabel")->buddy(),
                 child<QSlider>(dialog, "squelchSlider"));
        QCOMPARE(child<QSlider>(dialog, "squelchSlider")->accessibleName(),
                 QStringLiteral("スケルチ"));
        // Between the meter and the slider, overlapping neither.
        const QRect caption = child<QLabel>(dialog, "squelchLabel")->geometry();
        QVERIFY(!caption.intersects(child<LevelMeterView>(dialog, "levelMeter")->geometry()));
        QVERIFY(!caption.intersects(child<QSlider>(dialog, "squelchSlider")->geometry()));
        QVERIFY(caption.bottom() < child<QSlider>(dialog, "squelchSlider")->geometry().top());
        // The caption must have at least the width its text asks for, otherwise it would be cut
        // off.
        QVERIFY(caption.width() >= child<QLabel>(dialog, "squelchLabel")->sizeHint().width());
        // The stop button says "stop", not "end": no button of the program
        // means both stopping and closing.
        QCOMPARE(child<QPushButton>(dialog, "endSampleButton")->text(), QStringLiteral("停止"));
        // Inside this loop child is the button and hides the helper function of the same name. The
        // search covers the buttons of this dialog, and a failure prints the object name of the
        // offending one.
        for (auto* child : dialog.findChildren<QPushButton*>())
            QVERIFY2(child->text() != QStringLiteral("終了"), qPrintable(child->objectName()));
    }

    void outOfRangeSettings() {
        // One value below the speed range and one above the squelch range. The dialog treats them
        // differently: the squelch is corrected in the settings as soon as the dialog is built,
        // while the speed stays as stored until OK.
        settings.playLevel = 0;
        settings.squelchLevel = 200;
        SoundOptionsDialog dialog(settings, *capture);
        QCOMPARE(settings.squelchLevel, 128);
        // The slider cannot go below 1, the number label still shows the stored 0, and the WPM
        // label follows the slider. Level 1 gives 5 WPM, a dot of 1200 / 5 = 240 ms.
        QCOMPARE(child<QSlider>(dialog, "speedSlider")->value(), 1);
        QCOMPARE(child<QLabel>(dialog, "speedValueLabel")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>(dialog, "wpmLabel")->text(),
                 QStringLiteral("5 WPM")); // the speed OK stores
        // Called directly, as the dialog is not shown in this test. OK takes the speed from the
        // slider, so the stored 0 becomes 1.
        dialog.onOkClicked();
        QCOMPARE(settings.playLevel, 1);
        settings.squelchLevel = -3; // below the range: the bar shows 0, the value stays
        SoundOptionsDialog again(settings, *capture);
        // Only the upper end is corrected on opening: 200 became 128 above, but -3 is left in the
        // settings although the slider can only show 0.
        QCOMPARE(child<QSlider>(again, "squelchSlider")->value(), 0);
        QCOMPARE(settings.squelchLevel, -3);
    }

    void aStoredSquelchAbove128Becomes128AtStartUp() {
        test::TempDir dir;
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the windows are built and read it.
        std::ofstream(dir.file("TLV.INI")) << "[Sound]\nNoiseLevel=500\n";
        const QString previous = QDir::currentPath();
        // AppWindows finds TLV.INI through the current folder, so the folder must be changed
        // before the windows are built, and put back only after they are gone.
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        {
            AppWindows windows;
            // Corrected while loading: no sound options dialog has been opened in this test.
            QCOMPARE(windows.settings().squelchLevel, 128);
            // Closing the main window saves the settings. The inner block then destroys the
            // windows before the file is read back.
            windows.mainWindow().close();
        }
        QDir::setCurrent(previous);
        std::ifstream in(dir.file("TLV.INI"));
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(saved.find("NoiseLevel=128") != std::string::npos);
    }

    void okSetsTheRecordButton_data() {
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("keyer");
        QTest::addColumn<bool>("record");
        // The button ends up enabled when playing is possible and the keyer is off: the first row
        // has both, the second fails on the keyer and the third on playing.
        QTest::addRow("play on, keyer off") << true << false << true;
        QTest::addRow("play on, keyer on") << true << true << false;
        QTest::addRow("play off, keyer off") << false << false << false;
    }
    void okSetsTheRecordButton() {
        QFETCH(bool, play);
        QFETCH(bool, keyer);
        QFETCH(bool, record);
        test::WindowSession session;
        child<QToolButton>(session.mainWindow(), "playButton")->setEnabled(play);
        // Starts from the opposite of the expected state, so that a dialog which leaves the button
        // alone fails in each row.
        child<QToolButton>(session.mainWindow(), "recordButton")->setEnabled(!record);
        // Opened from the main window, whose record button it sets.
        const ModalRunner previous = setModalRunner([&](QDialog& opened) {
            auto& dialog = static_cast<SoundOptionsDialog&>(opened);
            child<QCheckBox>(dialog, "keyerCheck")->setChecked(keyer);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
            return dialog.result();
        });
        session.mainWindow().openSoundOptions();
        setModalRunner(previous);
        QCOMPARE(child<QToolButton>(session.mainWindow(), "recordButton")->isEnabled(), record);
        QCOMPARE(session.settings().useKeyer, keyer);
    }

    // The level meter reaches a screen reader as a progress bar named as its
    // caption, from 0 to the full scale of 256, whose value is the level.
    void theMeterTellsAScreenReaderItsLevel() {
        // Puts a scripted device into the capture owner. The script then decides what is heard and
        // records what was opened, so the test needs no sound hardware.
        auto script = CaptureScript::install(*capture);
        SoundOptionsDialog dialog(settings, *capture);
        dialog.show();
        QAccessibleInterface* meter =
            QAccessible::queryAccessibleInterface(child<LevelMeterView>(dialog, "levelMeter"));
        QVERIFY(meter);
        QCOMPARE(meter->role(), QAccessible::ProgressBar);
        QCOMPARE(meter->text(QAccessible::Name), QStringLiteral("サウンドレベル"));
        // Fetched once and read again after each block: the interface must report the current
        // level, not the one at the time it was asked for.
        QAccessibleValueInterface* value = meter->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 256);
        QCOMPARE(value->currentValue().toInt(), 0);
        dialog.startSampling();
        // A level is twice the distance from the silent value 128: 200 gives 2 × 72 = 144, 20
        // gives 2 × 108 = 216 and 150 gives 2 × 22 = 44. The peak in the text only rises, so it
        // reads 144, 144, 216, 216 over the four blocks.
        for (const auto& [sample, level] :
             {std::pair<std::uint8_t, int>{200, 144}, {128, 0}, {20, 216}, {150, 44}}) {
            script->feed(std::vector<std::uint8_t>(SoundOptionsDialog::kMeterBlock, sample));
            // The notice of a filled block travels through the event queue, so the level is polled
            // while events run. Once it has arrived, the accessible value can be compared at once.
            QTRY_COMPARE(dialog.soundLevel(), level);
            QCOMPARE(value->currentValue().toInt(), level);
            QCOMPARE(meter->text(QAccessible::Value),
                     QStringLiteral("%1（ピーク %2）").arg(level).arg(dialog.peakLevel()));
        }
        dialog.stopSampling();
        // Stopping clears the level, and the screen reader must not be left with the last one, 44.
        QCOMPARE(value->currentValue().toInt(), 0);
    }

    void theLoggerTickRunsTheServerAndIsKeptInTlvIni() {
        // A tone that counts its key downs.
        class CountingTone : public ToneOutput {
        public:
            bool prepare() override { return true; }
            void keyDown() override { ++downs; }
            void keyUp() override {}
            // Atomic because the key can be pressed from a thread other than the one on which the
            // test reads the count.
            std::atomic<int> downs{0};
        } tone;
        // Taken from the process id so that test programs running side by side seldom meet on one
        // port: process 12345 gets 46000 + 345 = 46345.
        const int port = 46000 + static_cast<int>(::getpid() % 1000);
        {
            test::WindowSession session;
            // The server is handed a pointer to the tone, so the tone must outlive the session. It
            // is declared before both sessions of this test and is therefore destroyed after them.
            session.windows->startLoggerServer(&tone);
            QVERIFY(!session.windows->loggerServer().isRunning()); // off by default
            const ModalRunner previous = setModalRunner([&](QDialog& opened) {
                auto& dialog = static_cast<SoundOptionsDialog&>(opened);
                // On failure QVERIFY and QCOMPARE execute a plain return, which does not compile
                // in a lambda that returns a result. The inner lambda returns nothing and takes
                // that return, so the OK click below still happens after a failed check.
                [&] {
                    QCOMPARE(child<QCheckBox>(dialog, "serverCheck")->text(),
                             QStringLiteral("ロガーからの送信を受け付ける"));
                    QVERIFY(!child<QCheckBox>(dialog, "serverCheck")->isChecked());
                    QVERIFY(!child<QLineEdit>(dialog, "listenEdit")->isEnabled());
                    QCOMPARE(child<QLineEdit>(dialog, "listenEdit")->text(),
                             QStringLiteral("127.0.0.1:6789"));
                    // Ticking the box opens the address field for editing at once; the server
                    // itself waits for OK.
                    child<QCheckBox>(dialog, "serverCheck")->setChecked(true);
                    QVERIFY(child<QLineEdit>(dialog, "listenEdit")->isEnabled());
                    QVERIFY(!child<QLineEdit>(dialog, "rigPortEdit")
                                 ->isEnabled()); // the tone needs no radio
                    // Another address than the loopback: the options say who may key.
                    child<QLineEdit>(dialog, "listenEdit")
                        ->setText(QStringLiteral("0.0.0.0:%1").arg(port));
                    QVERIFY(child<QLabel>(dialog, "serverStatusLabel")
                                ->text()
                                .contains(QStringLiteral("誰でも送信機をキーイングできます")));
                    // Back to the loopback before OK, both to see the warning disappear and
                    // because this is the address the server will listen on.
                    child<QLineEdit>(dialog, "listenEdit")
                        ->setText(QStringLiteral("127.0.0.1:%1").arg(port));
                    QVERIFY(!child<QLabel>(dialog, "serverStatusLabel")
                                 ->text()
                                 .contains(QStringLiteral("誰でも")));
                }();
                QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
                return dialog.result();
            });
            session.mainWindow().openSoundOptions();
            setModalRunner(previous);
            // Pressing OK is enough to start the server: it runs by the time openSoundOptions has
            // returned, with no restart of the program.
            QVERIFY(session.windows->loggerServer().isRunning());
            QCOMPARE(session.windows->loggerServer().port(), port);
            // A logging program's datagram keys the window's tone.
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            // Port and address go into the structure in network byte order, hence htons and htonl.
            // UDP keeps message boundaries, so the two sends below arrive as two separate
            // messages.
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            // The first message is the ESC byte followed by the three digits 260, four bytes in
            // all. Its literal is split in two because a hex escape takes in all hex digits that
            // follow it, and the digits would otherwise become part of the escape.
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::sendto(fd,
                     "\x1b"
                     "260",
                     4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ::sendto(fd, "TEST", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ::close(fd);
            QTRY_COMPARE_WITH_TIMEOUT(tone.downs.load(), 4, 5000);
            // The options name the output in use.
            SoundOptionsDialog dialog(session.settings(), *capture, &session.mainWindow());
            // This dialog is built directly and not by the main window, so the test passes it the
            // server's status itself.
            dialog.setServerStatus(session.windows->loggerServer().status());
            QVERIFY(child<QLabel>(dialog, "serverStatusLabel")
                        ->text()
                        .contains(QStringLiteral("トーンで送信中")));
            QVERIFY(child<QCheckBox>(dialog, "serverCheck")->isChecked());
            session.mainWindow().close(); // saves the settings
            std::ifstream in(session.dir.file("TLV.INI"));
            const std::string saved((std::istreambuf_iterator<char>(in)), {});
            // The search covers the whole section in one string, so the order of the keys matters
            // as well as their values. Listen and Port are stored apart although the dialog edits
            // them as one text.
            QVERIFY(saved.find("[KeyServer]\nAccept=1\nListen=127.0.0.1\nPort=" +
                               std::to_string(port) + "\nOutput=tone\n") != std::string::npos);
            QVERIFY(!session.windows->loggerServer().isRunning()); // ended with the window
        }
        // The next start runs it again from TLV.INI; an output that cannot be
        // opened is named with its reason.
        test::WindowSession session;
        // Append mode adds the section without wiping what the session's file may already hold.
        std::ofstream(session.dir.file("TLV.INI"), std::ios::app)
            << "[KeyServer]\nAccept=1\nPort=" << port << "\nOutput=radio\nRigModel=2\n"
            << "RigPort=127.0.0.1:1\n";
        // The session read its settings when it was set up, before this section was written, so
        // they have to be loaded again. load takes the folder, not the file.
        session.settings().load(session.dir.path().string());
        session.windows->startLoggerServer(&tone);
        // With the radio chosen as output, the server must not fall back to the tone it was given.
        // It stays off, and its status names the radio.
        QVERIFY(!session.windows->loggerServer().isRunning());
        QVERIFY(session.windows->loggerServer().status().contains(QStringLiteral("無線機")));
    }

    void theKeyerPortIsShownAndStoredAtOnce() {
        test::WindowSession session;
        // Written after the session is up and not followed by a load, so the dialog has to get the
        // keyer's values from the file when it is built.
        std::ofstream(session.dir.file("TLV.INI"))
            << "[Keyer]\nUSBIF4CW=0\nPort=/dev/ttyS7\nKeyLine=rts\nPttLine=DTR\n";
        SoundOptionsDialog dialog(session.settings(), *capture, &session.mainWindow());
        QCOMPARE(child<QComboBox>(dialog, "portCombo")->currentText(),
                 QStringLiteral("/dev/ttyS7"));
        // The port can be typed as well as picked, since a device may have a name that is not in
        // the list.
        QVERIFY(child<QComboBox>(dialog, "portCombo")->isEditable());
        // The file says rts in small letters: the line's name is matched without regard to case
        // and shown in capitals.
        QCOMPARE(child<QComboBox>(dialog, "keyLineCombo")->currentText(), QStringLiteral("RTS"));
        // The port and line fields follow the keyer tick, which is still off here; ticking it must
        // enable both.
        QVERIFY(!child<QComboBox>(dialog, "portCombo")->isEnabled());
        child<QCheckBox>(dialog, "keyerCheck")->setChecked(true);
        QVERIFY(child<QComboBox>(dialog, "portCombo")->isEnabled() &&
                child<QComboBox>(dialog, "keyLineCombo")->isEnabled());
        // The blanks around the name are deliberate: the file must end up with the name trimmed,
        // as checked below.
        child<QComboBox>(dialog, "portCombo")->setEditText(QStringLiteral(" /dev/ttyUSB3 "));
        child<QComboBox>(dialog, "keyLineCombo")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        // In the file before the program ends: the keyer library reads it there.
        std::ifstream in(session.dir.file("TLV.INI"));
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(saved.find("Port=/dev/ttyUSB3\n") != std::string::npos);
        QVERIFY(saved.find("KeyLine=DTR\n") != std::string::npos);
        // PttLine has not been changed in this test and must survive the rewriting of its section.
        QVERIFY(saved.find("PttLine=DTR\n") != std::string::npos);
        QVERIFY(session.recorder.messages.empty());
    }

    void theKeyerPortIsLeftAloneUnlessChanged() {
        test::WindowSession session;
        // The blanks around the equals sign matter. The dialog writes keys without them, so even a
        // rewrite with the same value would change the text and be caught.
        const std::string text = "[Keyer]\nPort = /dev/ttyS7\n";
        std::ofstream(session.dir.file("TLV.INI")) << text;
        // The first pass presses OK with the line at DTR, which is what applies when the file has
        // no KeyLine, so nothing has changed. The second picks the other line but cancels. In both
        // the file must stay as it was, byte for byte.
        for (bool ok : {true, false}) {
            SoundOptionsDialog dialog(session.settings(), *capture, &session.mainWindow());
            child<QComboBox>(dialog, "keyLineCombo")
                ->setCurrentIndex(ok ? 0 : 1); // DTR is the default
            QTest::mouseClick(ok ? child<QPushButton>(dialog, "okButton")
                                 : child<QPushButton>(dialog, "cancelButton"),
                              Qt::LeftButton);
            std::ifstream in(session.dir.file("TLV.INI"));
            QCOMPARE(std::string((std::istreambuf_iterator<char>(in)), {}), text);
        }
    }

    void aKeyerPortThatCannotBeStoredIsReported() {
        test::WindowSession session;
        // Points the settings at a folder that does not exist, so that writing TLV.INI fails.
        session.settings().load(session.dir.file("no-such-folder"));
        SoundOptionsDialog dialog(session.settings(), *capture, &session.mainWindow());
        child<QComboBox>(dialog, "portCombo")->setEditText(QStringLiteral("/dev/ttyUSB1"));
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        QCOMPARE(session.recorder.messages[0].text,
                 std::string("キーヤーの設定をTLV.INIに書き込めませんでした"));
        // The failure is reported once, but OK still closes the dialog as accepted instead of
        // holding the user in it.
        QVERIFY(dialog.result() == QDialog::Accepted);
    }

    // Each block of input shows as its peak: a steady tone stands still on the
    // meter, and a single loud sample anywhere in a block shows.
    void theMeterShowsEachBlocksPeak() {
        auto script = CaptureScript::install(*capture);
        SoundOptionsDialog dialog(settings, *capture);
        dialog.show();
        QTest::mouseClick(child<QPushButton>(dialog, "sampleButton"), Qt::LeftButton);
        QVERIFY(dialog.isSampling());
        QTest::mouseClick(child<QPushButton>(dialog, "sampleButton"), Qt::LeftButton); // ignored
        // The second click came while sampling was on and must not open the device again.
        QCOMPARE(script->opens, 1);
        const std::size_t block = SoundOptionsDialog::kMeterBlock;
        // Builds a block of silence, where 128 is the middle of the 8-bit range, with one sample
        // replaced at the given place.
        auto silenceWith = [block](std::size_t at, std::uint8_t sample) {
            std::vector<std::uint8_t> samples(block, 128);
            samples[at] = sample;
            return samples;
        };
        struct Case {
            std::vector<std::uint8_t> samples;
            int level;
        };
        // The loud sample sits at the very end or in the middle, so a meter that looks at only
        // part of a block misses it. 0 is 128 away from silence and gives 256; 255 is 127 away and
        // gives 254. The order matters: the loudest block comes first, so the peak is 256 in all
        // three of the pictures compared below.
        for (const Case& c :
             {Case{silenceWith(block - 1, 0), 256}, Case{silenceWith(block / 2, 255), 254},
              Case{std::vector<std::uint8_t>(block, 128), 0}}) {
            script->feed(c.samples);
            QTRY_COMPARE(dialog.soundLevel(), c.level);
            // A screen reader reads the same level.
            QCOMPARE(meterValue(dialog), c.level);
            // The meter shows the dialog's own levels: the latest and the peak.
            QCOMPARE(child<LevelMeterView>(dialog, "levelMeter")
                         ->grab()
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32),
                     meter(0, true, c.level, 256));
        }
        // The tone resource's steady part, block after block at other phases.
        const std::vector<std::uint8_t> tone = toneResourceSamples();
        QVERIFY(tone.size() > 2000 + 5 * block);
        std::vector<int> levels;
        for (std::size_t k = 0; k < 5; ++k) {
            // Blocks start 7 samples further on each time beyond the block length, so the wave is
            // cut at another point: block 2 starts at 2000 + 2 × block + 14. The level must not
            // depend on where the cut falls.
            const auto from = tone.begin() + 2000 + static_cast<std::ptrdiff_t>(k * block + 7 * k);
            script->feed(
                std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(block)));
            QTRY_VERIFY(dialog.soundLevel() > 0);
            levels.push_back(dialog.soundLevel());
            // Silence between the tone blocks brings the level back to 0. Without it the wait for
            // a level above 0 would be met at once by the previous block's value.
            script->feed(std::vector<std::uint8_t>(block, 128));
            QTRY_COMPARE(dialog.soundLevel(), 0);
        }
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        QCOMPARE(meterValue(dialog), 0);
        // One step of a sample is worth 2 levels, so the five blocks may differ by a single sample
        // step.
        QVERIFY2(*high - *low <= 2, qPrintable(QString("levels %1 to %2").arg(*low).arg(*high)));
        // A swing of 40 gives a level of 80, and the limit of 70 leaves room for a swing down to
        // 35.
        QVERIFY(*low >= 70); // about ±40 around 128
        QCOMPARE(dialog.peakLevel(), 256);
        QTest::mouseClick(child<QPushButton>(dialog, "endSampleButton"), Qt::LeftButton);
        QVERIFY(!dialog.isSampling());
        QCOMPARE(dialog.soundLevel(), 0);
        QCOMPARE(dialog.peakLevel(), 256); // the stop keeps the peak
        QCOMPARE(capture->holder(), CaptureFeature::None);
        // Events of the buffers the reset returned change nothing.
        script->feed(silenceWith(0, 0));
        // Gives a late notice time to be delivered. A check made straight away would pass before
        // the event had a chance to arrive.
        QTest::qWait(20);
        QCOMPARE(dialog.soundLevel(), 0);
    }

    // The input device: every device the sound server offers, monitors
    // included, the default first; the meter listens to the one chosen, and
    // OK keeps it for the recorder and the receiver.
    void aMonitorOnlyInputReachesTheMeter() {
        auto script = CaptureScript::install(*capture);
        // The script's list stands in for the one the sound server gives. The dialog marks the
        // default with 既定 in its text.
        script->devices = {{"telvane_out.monitor", "Monitor of Null Output", true, true},
                           {"usb_mic", "USB Microphone", false, false}};
        SoundOptionsDialog dialog(settings, *capture);
        QCOMPARE(child<QLabel>(dialog, "inputDeviceLabel")->text(), QStringLiteral("入力デバイス"));
        QCOMPARE(child<QComboBox>(dialog, "inputDeviceCombo")->count(), 2);
        QCOMPARE(child<QComboBox>(dialog, "inputDeviceCombo")->itemText(0),
                 QStringLiteral("Monitor of Null Output（既定）"));
        QCOMPARE(child<QComboBox>(dialog, "inputDeviceCombo")->itemText(1),
                 QStringLiteral("USB Microphone"));
        QCOMPARE(child<QComboBox>(dialog, "inputDeviceCombo")->currentIndex(), 0);
        dialog.show();
        dialog.startSampling();
        QCOMPARE(script->openedDevice, std::string()); // the default: the monitor
        script->feed(std::vector<std::uint8_t>(SoundOptionsDialog::kMeterBlock, 200));
        QTRY_COMPARE(dialog.soundLevel(), 144);

        // Choosing another device while the meter runs moves the meter to it.
        child<QComboBox>(dialog, "inputDeviceCombo")->setCurrentIndex(1);
        QVERIFY(dialog.isSampling());
        // The change takes effect before OK. The running meter closes its device and opens the new
        // one, which is why the script counts a second open while sampling stays on.
        QCOMPARE(script->openedDevice, std::string("usb_mic"));
        QCOMPARE(script->opens, 2);
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(settings.inputDevice, std::string("usb_mic"));
        // OK writes the choice in two places: the settings, for the next start, and the shared
        // capture device, so that its other users take the new input without a restart.
        QCOMPARE(capture->device().inputDevice(), std::string("usb_mic"));
        // Back to the default entry: the choice follows the server's default.
        SoundOptionsDialog again(settings, *capture);
        // A newly built dialog finds its entry from the stored name.
        QCOMPARE(child<QComboBox>(again, "inputDeviceCombo")->currentIndex(), 1);
        child<QComboBox>(again, "inputDeviceCombo")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>(again, "okButton"), Qt::LeftButton);
        QCOMPARE(settings.inputDevice, std::string("telvane_out.monitor"));
    }

    void cancelKeepsTheInputDevice() {
        auto script = CaptureScript::install(*capture);
        script->devices = {{"a", "A", false, true}, {"b", "B", false, false}};
        capture->device().setInputDevice("");
        SoundOptionsDialog dialog(settings, *capture);
        // Chosen before sampling starts, so the meter opens the device in the box and not the one
        // in the settings.
        child<QComboBox>(dialog, "inputDeviceCombo")->setCurrentIndex(1);
        dialog.startSampling();
        QCOMPARE(script->openedDevice, std::string("b"));
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        // Listening to a device for a trial must leave no trace: after Cancel neither the settings
        // nor the shared capture device names it.
        QCOMPARE(settings.inputDevice, std::string());
        QCOMPARE(capture->device().inputDevice(), std::string());
    }

    // A device chosen earlier and gone now: shown as missing, and capture takes
    // the default with one warning, not one at every start.
    void aGoneDeviceFallsBackToTheDefault() {
        // Collects the messages that would otherwise be shown, so that they can be counted and
        // compared at the end.
        test::MessageRecorder recorder;
        auto script = CaptureScript::install(*capture);
        script->devices = {{"telvane_out.monitor", "Monitor of Null Output", true, true}};
        settings.inputDevice = "usb_mic";
        capture->device().setInputDevice(settings.inputDevice);
        SoundOptionsDialog dialog(settings, *capture);
        // One device is present; the second entry is the stored name, added so that the user can
        // see what is missing.
        QCOMPARE(child<QComboBox>(dialog, "inputDeviceCombo")->count(), 2);
        QCOMPARE(child<QComboBox>(dialog, "inputDeviceCombo")->currentText(),
                 QStringLiteral("usb_mic（見つかりません）"));
        // Two starts, to show that the warning comes once. Stopping sets the level back to 0, so
        // the 256 awaited in the second round must come from a newly heard block.
        for (int start = 0; start < 2; ++start) {
            dialog.startSampling();
            QVERIFY(dialog.isSampling());
            QCOMPARE(script->openedDevice, std::string()); // the default
            script->feed(std::vector<std::uint8_t>(SoundOptionsDialog::kMeterBlock, 0));
            QTRY_COMPARE(dialog.soundLevel(), 256);
            dialog.stopSampling();
        }
        QCOMPARE(recorder.messages,
                 std::vector<RecordedMessage>({{"入力デバイスが見つかりません：usb_mic\n"
                                                "既定の入力デバイスを使います。",
                                                "Telvane", MessageIcon::Warning}}));
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        // OK with the missing entry still selected does not replace the name with that of the
        // default device.
        QCOMPARE(settings.inputDevice, std::string("usb_mic")); // kept for when it comes back
    }

    void theInputDeviceIsKeptInTheSettingsFile() {
        test::TempDir dir;
        std::ofstream(dir.file("TLV.INI")) << "[Sound]\nInputDevice=alsa_input.usb-mic\n";
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        {
            AppWindows windows;
            // The stored name must be handed to the capture device at start-up, before any dialog
            // is opened.
            QCOMPARE(windows.capture().device().inputDevice(), std::string("alsa_input.usb-mic"));
            // Set directly to keep the dialog out of this test; closing the main window writes it
            // to the file.
            windows.settings().inputDevice = "telvane_out.monitor";
            windows.mainWindow().close();
        }
        QDir::setCurrent(previous);
        std::ifstream in(dir.file("TLV.INI"));
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(saved.find("InputDevice=telvane_out.monitor") != std::string::npos);
    }

    void theMeterDrawsItsBars() {
        // The squelch is drawn at two pixels to the level, so 20 covers columns 0 to 39 and the
        // limit of 128 would fill the 256 pixels. The sound is drawn at one pixel to the level, so
        // 100 covers columns 0 to 99. The checks take the last lit pixel and the first dark one on
        // either side of an edge.
        const QImage image = meter(20, true, 100, 0); // squelch bar 40 pixels
        const QColor lime(0, 255, 0), red(255, 0, 0), black(0, 0, 0);
        QCOMPARE(image.pixelColor(39, 10), lime);
        QCOMPARE(image.pixelColor(40, 10), black);
        // Together with the checks at rows 10 and 44, this fixes the squelch bar to rows 10 to 44.
        QCOMPARE(image.pixelColor(0, 9), black);
        QCOMPARE(image.pixelColor(0, 44), lime);
        QCOMPARE(image.pixelColor(0, 45), black);
        QCOMPARE(image.pixelColor(99, 55), lime);
        QCOMPARE(image.pixelColor(100, 55), black);
        QCOMPARE(image.pixelColor(0, 89), red); // the peak at 0: one red column
        QCOMPARE(image.pixelColor(1, 60), lime);
        const QImage peak = meter(20, true, 100, 150);
        // The peak mark is two columns wide, the peak's own and the one to its left. At a peak of
        // 0 the left one falls outside the picture, which is why a single red column was expected
        // above.
        QCOMPARE(peak.pixelColor(149, 60), red);
        QCOMPARE(peak.pixelColor(150, 60), red);
        QCOMPARE(peak.pixelColor(151, 60), black);
        QCOMPARE(peak.pixelColor(148, 60), black);
        // The receiver's filter detector needs no squelch: no squelch bar.
        const QImage filter = meter(20, false, 100, 0);
        QCOMPARE(filter.pixelColor(0, 10), black);
        QCOMPARE(filter.pixelColor(99, 55), lime);

        // The dialog draws the stored squelch, and no squelch for the filter detector.
        settings.squelchLevel = 20;
        SoundOptionsDialog dialog(settings, *capture);
        QCOMPARE(child<LevelMeterView>(dialog, "levelMeter")
                     ->grab()
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 meter(20, true, 0, 0));
        // Changed while the dialog exists. The next painting must take it up, so the meter reads
        // the settings when it draws and keeps no copy from its opening.
        settings.useFilterDetector = true;
        QCOMPARE(child<LevelMeterView>(dialog, "levelMeter")
                     ->grab()
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 meter(20, false, 0, 0));
    }

    void samplingListensWhileTheReceiverCaptures() {
        test::MessageRecorder recorder;
        auto script = CaptureScript::install(*capture);
        // The receiver is made the holder before the dialog samples, so the dialog has to listen
        // in on a capture that it does not own.
        QVERIFY(capture->acquire(CaptureFeature::Receiver));
        SoundOptionsDialog dialog(settings, *capture);
        dialog.startSampling();
        QVERIFY(dialog.isSampling());
        QCOMPARE(script->opens, 0); // the receiver's capture, not a second one
        QVERIFY(recorder.messages.empty());
        // hear hands the samples to the listeners directly, so no wait is needed. The farthest
        // from 128 is 200, 72 away, which gives 144; 100 is only 28 away.
        capture->hear(std::vector<std::uint8_t>{128, 200, 128, 100});
        QCOMPARE(dialog.soundLevel(), 144);
        // When the receiver lets go there is nothing left to listen to: the sampling ends by
        // itself and the level drops to 0, while the peak stays readable.
        capture->release(CaptureFeature::Receiver);
        QVERIFY(!dialog.isSampling());
        QCOMPARE(dialog.soundLevel(), 0);
        QCOMPARE(dialog.peakLevel(), 144);
    }

    void closingWhileSamplingStopsIt() {
        auto script = CaptureScript::install(*capture);
        // On the heap so that the test can destroy it while a notice is still queued. No events
        // may run between the feed and the delete, so the checks in between do not wait.
        auto* dialog = new SoundOptionsDialog(settings, *capture);
        dialog->startSampling();
        QVERIFY(script->running);
        // A full buffer: its notice waits in the queue.
        script->feed(std::vector<std::uint8_t>(SoundOptionsDialog::kMeterBlock, 0));
        dialog->reject();
        QVERIFY(!dialog->isSampling());
        QVERIFY(!script->running);
        QCOMPARE(capture->holder(), CaptureFeature::None);
        delete dialog;    // the waiting notice goes with it
        QTest::qWait(20); // and finds no dialog
        QCOMPARE(capture->holder(), CaptureFeature::None);
    }

    void aPlayingToneShowsOnTheMeter() {
        // QSKIP leaves the test and marks it as skipped, not failed. No script is installed here,
        // so the dialog uses the real capture device.
        if (!test::soundServerRunning())
            QSKIP("no sound server: the test command starts one");
        PulseToneOutput tone;
        QVERIFY(tone.prepare());
        SoundOptionsDialog dialog(settings, *capture);
        dialog.show();
        dialog.startSampling();
        tone.keyDown();
        // Waits on the peak, which stays once it is reached, so a poll that comes between two loud
        // blocks cannot miss the tone.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.peakLevel() > 0, 1500);
        tone.keyUp();
        // The dialog's other controls still respond while it samples.
        QTest::mouseClick(child<QCheckBox>(dialog, "framingCheck"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>(dialog, "framingCheck")->isChecked());
        dialog.stopSampling();
    }

    // The sound server's monitor of the output is listed and captured: what is
    // played reaches the meter with no remapped source in between.
    void thePlayedToneReachesTheMeterThroughTheMonitor() {
        if (!test::soundServerRunning())
            QSKIP("no sound server: the test command starts one");
        const std::vector<CaptureDeviceInfo> devices = capture->device().devices();
        const auto monitor =
            std::find_if(devices.begin(), devices.end(), [](const CaptureDeviceInfo& device) {
                return device.name == "telvane_out.monitor";
            });
        QVERIFY(monitor != devices.end());
        QVERIFY(monitor->isMonitor);
        // The list must name exactly one default and put it first. The dialog's device box shows
        // the default at the top.
        QVERIFY(std::count_if(devices.begin(), devices.end(),
                              [](const CaptureDeviceInfo& d) { return d.isDefault; }) == 1);
        QVERIFY(devices.front().isDefault);
        PulseToneOutput tone;
        QVERIFY(tone.prepare());
        // Set before the dialog is built, so that the meter opens the monitor by its name,
        // whichever device is the default.
        settings.inputDevice = "telvane_out.monitor";
        SoundOptionsDialog dialog(settings, *capture);
        dialog.show();
        dialog.startSampling();
        tone.keyDown();
        // Asks for the present level and not the kept peak: above 40 means the samples swing more
        // than 20 to either side of 128.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.soundLevel() > 40, 1500);
        tone.keyUp();
        dialog.stopSampling();
    }
};

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is made, and the font substitutions are in
    // place before a dialog is laid out. Several tests measure text against the room it has, so
    // the fonts affect their outcome.
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    SoundOptionsDialogTest test;
    // The result is 0 when the tests pass and becomes the exit code. The arguments are passed on,
    // so single tests can be chosen by name on the command line.
    return QTest::qExec(&test, argc, argv);
}

#include "SoundOptionsDialogTest.moc"
