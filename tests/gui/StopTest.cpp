// A playback, and the sounding of a typed character, end when the program is
// told to end: by closing the main window, SIGTERM or SIGINT. The key goes up
// at once and nothing more is sounded or keyed; the main window closes, which
// ends the program.

#include "core/seams/Messages.h"
#include "keyer/SerialKeyer.h"
#include "platform/desktop/EventWait.h"
#include "platform/desktop/TelvaneApplication.h"
#include "platform/desktop/TerminationSignal.h"
#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/FindChild.h"
#include "tests/support/KeyerLog.h"
#include "tests/support/RecordingLines.h"
#include "tests/support/VirtualPlayback.h"
#include "tests/support/WindowSession.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <mutex>

using namespace telvane;
using telvane::test::child;

namespace {

MainWindow* currentWindow = nullptr; // the one a termination request closes

// Asks the program to end the way the row names, as a user or the system would.
void requestEnd(const QString& how) {
    if (how == QLatin1String("close"))
        currentWindow->close();
    else
        std::raise(how == QLatin1String("TERM") ? SIGTERM : SIGINT);
}

int count(const std::vector<std::string>& events, const std::string& what) {
    return static_cast<int>(std::count(events.begin(), events.end(), what));
}

// The tone went up after its last key down and was then cut off.
bool toneEndedCutOff(const std::vector<std::string>& events) {
    const auto lastDown = std::find(events.rbegin(), events.rend(), "down");
    return !events.empty() && events.back() == "cut off" &&
           std::find(events.rbegin(), lastDown, "up") != lastDown;
}

} // namespace

class StopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        closeOnTerminationSignal([] {
            if (currentWindow)
                currentWindow->close();
        });
    }
    void cleanup() {
        forgetTerminationRequest();
        currentWindow = nullptr;
    }

    void theEndOfTheProgramStopsAPlayback_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("keyer");
        for (const char* how : {"close", "TERM", "INT"})
            for (bool keyer : {false, true})
                QTest::addRow("%s, %s", how, keyer ? "keyer" : "tone") << how << keyer;
    }
    void theEndOfTheProgramStopsAPlayback() {
        QFETCH(QString, how);
        QFETCH(bool, keyer);
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        currentWindow = &window;
        test::VirtualPlayback clock(window);
        test::KeyerLog log(session.windows->keyer());
        session.settings().useKeyer = keyer;
        QSignalSpy closed(&window, &MainWindow::closed);
        child<ImeLineEdit>(window, "inputEdit")
            ->setText(QStringLiteral("CQ CQ CQ DE JA1ABC JA1ABC K"));
        window.convert();
        // 3 s into the playback, in the middle of a key-down or a pause.
        std::size_t eventsAtEnd = 0;
        clock.onWait = [&](int) {
            if (clock.now_ms >= 3000 && eventsAtEnd == 0) {
                requestEnd(how);
                eventsAtEnd = clock.events.size() + 1; // with this wait
            }
        };
        window.play();
        QVERIFY(eventsAtEnd > 0);
        QVERIFY(!window.isPlaying());
        // After the wait in which the end came: only the key going up, no
        // further wait (not even the closing one) and no key down.
        const std::vector<std::string> after(
            clock.events.begin() + static_cast<std::ptrdiff_t>(eventsAtEnd), clock.events.end());
        QVERIFY(count(after, "down") == 0);
        for (const std::string& event : after)
            QVERIFY2(event.rfind("wait", 0) != 0, event.c_str());
        // The tone is cut off, also what is on its way to the device; a close
        // does it at once, before the window's closing goes on.
        QVERIFY(keyer ? clock.events.back() == "cut off" : toneEndedCutOff(clock.events));
        if (how == QLatin1String("close"))
            QCOMPARE(clock.events[eventsAtEnd - 2], std::string("cut off"));
        QVERIFY(clock.now_ms < 4000);
        if (keyer) {
            // The stand-in's line: every key down was followed by a release, and
            // the run closed the interface and freed the library.
            const std::vector<std::string> calls = log.lines();
            QVERIFY(count(calls, "write 0 254") > 0);
            const auto lastDown = std::find(calls.rbegin(), calls.rend(), "write 0 254");
            QVERIFY(std::find(calls.rbegin(), lastDown, "close") != lastDown);
            QCOMPARE(calls.back(), std::string("free"));
            QCOMPARE(calls[calls.size() - 2], std::string("close"));
        }
        // A termination request reaches the window through the event loop.
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!window.isVisible());
    }

    void theEndOfTheProgramStopsATypedCharacter_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("keyer");
        for (const char* how : {"close", "TERM"})
            for (bool keyer : {false, true})
                QTest::addRow("%s, %s", how, keyer ? "keyer" : "tone") << how << keyer;
    }
    void theEndOfTheProgramStopsATypedCharacter() {
        QFETCH(QString, how);
        QFETCH(bool, keyer);
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        currentWindow = &window;
        test::VirtualPlayback clock(window);
        test::KeyerLog log(session.windows->keyer());
        session.settings().useKeyer = keyer;
        session.settings().playLevel = 1;
        child<QCheckBox>(window, "realTimeCheck")->setChecked(true);
        clock.events.clear();
        // "0": five dashes of 720 ms; the end comes in the second one.
        bool ended = false;
        clock.onWait = [&](int ms) {
            if (ms == 720 && count(clock.events, "wait 720") == 1 && !ended) {
                ended = true;
                requestEnd(how);
            }
        };
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("0"));
        QVERIFY(ended);
        QCOMPARE(count(clock.events, "wait 720"), 2);
        if (keyer) {
            const std::vector<std::string> calls = log.lines();
            QCOMPARE(count(calls, "write 0 254"), 2);
            QCOMPARE(calls.back(), std::string("free"));
            const auto lastDown = std::find(calls.rbegin(), calls.rend(), "write 0 254");
            QVERIFY(std::find(calls.rbegin(), lastDown, "close") != lastDown);
            QCOMPARE(clock.events.back(), std::string("wait 720"));
        } else {
            QVERIFY(toneEndedCutOff(clock.events));
        }
        QTRY_VERIFY(!window.isVisible());
    }

    // The waits of a real playback end early on a stop; a box opened during a
    // key-down cannot hold the key down past its time.
    void aWaitEndsOnAStop() {
        bool stop = false;
        QTimer::singleShot(20, [&] { stop = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        waitHandlingEvents(60000, [&] { return stop; });
        QVERIFY(stop);
        QVERIFY(elapsed.elapsed() < 60000);
        stop = false;
        QTimer::singleShot(20, [] { std::raise(SIGTERM); });
        waitHandlingEvents(60000, [] { return terminationRequested(); });
        QVERIFY(terminationRequested());
        QTest::qWait(50); // the request's way through the event loop, with no window to close
    }

    // With the real waits, a close that comes while a key is down ends the
    // key-down there, in a playback and in the real-time mode; at level 1 a
    // dash lasts 720 ms, so a key going up before that shows it.
    void aCloseDuringAKeyDownEndsIt_data() {
        QTest::addColumn<bool>("typed");
        QTest::addRow("playback") << false;
        QTest::addRow("typed character") << true;
    }
    void aCloseDuringAKeyDownEndsIt() {
        QFETCH(bool, typed);
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        currentWindow = &window;
        struct CloseOnKeyDown : ToneOutput {
            MainWindow* window = nullptr;
            std::vector<std::string> events;
            bool prepare() override { return true; }
            void keyDown() override {
                events.push_back("down");
                QTimer::singleShot(0, window, [w = window] { w->close(); });
            }
            void keyUp() override {
                events.push_back(window->stopRequested() ? "up on the close" : "up");
            }
            void cutOff() override { events.push_back("cut off"); }
        } tone;
        tone.window = &window;
        window.setToneOutput(&tone);
        window.setWaitFunction(nullptr);
        session.settings().playLevel = 1;
        if (typed) {
            child<QCheckBox>(window, "realTimeCheck")->setChecked(true);
            child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("0")); // five dashes
        } else {
            child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("CQ"));
            window.convert();
            window.play();
        }
        window.setToneOutput(nullptr);
        QCOMPARE(tone.events.front(), std::string("down"));
        QCOMPARE(tone.events[1], std::string("up on the close"));
        QVERIFY(std::count(tone.events.begin(), tone.events.end(), "down") == 1);
        QVERIFY(!window.isVisible());
    }

    // A box raised by an event that came during a key-down opens at once and
    // cannot hold the key down past its time.
    void aBoxDuringAKeyDownDoesNotHoldTheKey() {
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        struct BoxOnKeyDown : ToneOutput {
            std::mutex mutex;
            std::vector<std::string> events;
            bool prepare() override { return true; }
            void keyDown() override {
                note("down");
                if (events.size() == 1)
                    QTimer::singleShot(
                        0, [] { showMessage("…", "Telvane", MessageIcon::Information); });
            }
            void keyUp() override { note("up"); }
            void note(const char* event) {
                const std::lock_guard lock(mutex);
                events.push_back(event);
            }
        } tone;
        window.setToneOutput(&tone);
        window.setWaitFunction(nullptr); // the real waits, on a short text
        session.settings().playLevel = 10;
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("T")); // a dash of 72 ms
        window.convert();
        std::vector<std::string> whenBoxOpened;
        std::vector<std::string> whileBoxOpen;
        session.recorder.whileOpen = [&] {
            whenBoxOpened = tone.events;
            // The box stays open well past the dash.
            QEventLoop loop;
            QTimer::singleShot(400, &loop, &QEventLoop::quit);
            loop.exec();
            const std::lock_guard lock(tone.mutex);
            whileBoxOpen = tone.events;
        };
        window.play();
        window.setToneOutput(nullptr);
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        QCOMPARE(whenBoxOpened, std::vector<std::string>{"down"});
        QCOMPARE(whileBoxOpen, (std::vector<std::string>{"down", "up"}));
    }

    // With the real waits the keyer is keyed by a thread of its own (the
    // shipped serial keyer, its PTT on RTS): a box opened during a dash of 720
    // ms does not hold the key down past the dash, and a close during it puts
    // the key up at once; the PTT is off after its tail either way.
    void aKeyerKeyDownEndsOnTimeUnderABoxAndAtOnceAtAClose_data() {
        QTest::addColumn<bool>("close");
        QTest::addRow("box") << false;
        QTest::addRow("close") << true;
    }
    void aKeyerKeyDownEndsOnTimeUnderABoxAndAtOnceAtAClose() {
        QFETCH(bool, close);
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        currentWindow = &window;
        test::PseudoTerminal port;
        QVERIFY(!port.slave().empty());
        std::ofstream(session.dir.file("TLV.INI"))
            << "[Keyer]\nPort=" << port.slave() << "\nPttLine=RTS\nPttLead=10\nPttTail=50\n";
        test::RecordingLines lines;
        keyer::useModemLines(&lines);
        session.windows->keyer().setLibraryName(QString::fromUtf8(TELVANE_SHIPPED_KEYER));
        session.settings().useKeyer = true;
        session.settings().playLevel = 1;
        window.setWaitFunction(nullptr);
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("T"));
        window.convert();
        std::vector<test::LineChange> whileBoxOpen;
        session.recorder.whileOpen = [&] {
            QEventLoop loop;
            QTimer::singleShot(1200, &loop, &QEventLoop::quit);
            loop.exec();
            whileBoxOpen = lines.changes();
        };
        long long closedAt_ms = 0;
        QTimer::singleShot(250, &window, [&] {
            if (close) {
                closedAt_ms = test::RecordingLines::steadyMilliseconds();
                window.close();
            } else {
                showMessage("…", "Telvane", MessageIcon::Information);
            }
        });
        window.play();
        QTest::qWait(150); // past the PTT's tail
        keyer::useModemLines(nullptr);
        std::vector<test::LineChange> dtr;
        for (const test::LineChange& change : lines.changes())
            if (change.line == "DTR")
                dtr.push_back(change);
        QCOMPARE(dtr.size(), std::size_t(2));
        QVERIFY(dtr[0].asserted && !dtr[1].asserted);
        if (close) {
            QVERIFY(closedAt_ms > 0);
            QVERIFY2(dtr[1].time_ms - closedAt_ms < 50,
                     qPrintable(QString::number(dtr[1].time_ms - closedAt_ms)));
        } else {
            QCOMPARE(session.recorder.messages.size(), std::size_t(1));
            QVERIFY2(std::abs(dtr[1].time_ms - dtr[0].time_ms - 720) < 50,
                     qPrintable(QString::number(dtr[1].time_ms - dtr[0].time_ms)));
            QVERIFY(std::count_if(whileBoxOpen.begin(), whileBoxOpen.end(), [](const auto& c) {
                        return c.line == "DTR";
                    }) == 2); // up again while the box was open
        }
        QVERIFY(!lines.asserted(keyer::kLineDtr | keyer::kLineRts));
    }

    // A box that opens while the user's input is held back still takes its
    // answer: a key that closes it reaches it.
    void aBoxTakesItsAnswerWhileInputIsHeld() {
        const HeldUserInput held;
        QDialog box;
        box.setWindowTitle(QStringLiteral("box"));
        QTimer::singleShot(50, &box, [&box] {
            QTest::keyClick(box.windowHandle(), Qt::Key_Escape, Qt::NoModifier);
        });
        QTimer::singleShot(10000, &box, &QDialog::accept); // should the key have been held
        QCOMPARE(box.exec(), int(QDialog::Rejected));
    }

    // Keys typed while a typed character sounds wait for its end and are then
    // a run of their own, however the wait handles events.
    void keysTypedWhileACharacterSoundsFollowIt() {
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        struct TypeOnKeyDown : ToneOutput {
            MainWindow* window = nullptr;
            std::vector<std::string> events; // each key down with the text shown then
            bool prepare() override { return true; }
            void keyDown() override {
                events.push_back("down " +
                                 child<QLabel>(*window, "outputLabel")->text().toStdString());
                if (events.size() == 1)
                    QTimer::singleShot(0, window, [w = window] {
                        QTest::keyClick(w->windowHandle(), Qt::Key_T, Qt::NoModifier);
                    });
            }
            void keyUp() override { events.push_back("up"); }
        } tone;
        tone.window = &window;
        window.setToneOutput(&tone);
        window.setWaitFunction(nullptr);
        session.settings().playLevel = 10;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        child<ImeLineEdit>(window, "inputEdit")->setFocus();
        child<QCheckBox>(window, "realTimeCheck")->setChecked(true);
        QTest::keyClick(window.windowHandle(), Qt::Key_E, Qt::NoModifier);
        QTRY_COMPARE(tone.events.size(), std::size_t(4));
        window.setToneOutput(nullptr);
        QCOMPARE(tone.events, (std::vector<std::string>{"down E", "up", "down ET", "up"}));
    }
};

int main(int argc, char** argv) {
    telvane::TelvaneApplication app(argc, argv);
    StopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StopTest.moc"
