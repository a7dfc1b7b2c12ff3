/*
 * Drives the main window through whole playbacks and checks the keying times, the text shown on
 * the way, the message boxes and the state left behind. A test slot makes a WindowSession,
 * attaches a VirtualPlayback to its window, converts a text and calls play(), which returns once
 * the playback is over. What was keyed is then read from the clock, or from a KeyerLog when the
 * keyer library is used, and the boxes are read from session.recorder. To watch or disturb a
 * running playback, a slot sets clock.onWait before play(), because the hook is called from inside
 * the playback's waits.
 */
#include "core/playback/MorsePlayer.h"
#include "core/settings/Settings.h"
#include "gui/SoundOptionsDialog.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/ModalRunner.h"
#include "platform/desktop/TelvaneApplication.h"
#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/FindChild.h"
#include "tests/support/KeyerLog.h"
#include "tests/support/VirtualPlayback.h"
#include "tests/support/WindowSession.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace telvane;
using telvane::test::child;
using telvane::test::RecordedMessage;
using Tokens = std::vector<std::string>;

namespace {

// The copies follow each other with nothing between them, so the caller adds the pauses between
// letters. Zero times gives an empty list.
Tokens repeat(const Tokens& tokens, int times) {
    Tokens out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), tokens.begin(), tokens.end());
    return out;
}

// Each part is a Tokens of its own, so a single pause can be written in braces beside a repeated
// letter, in the order in which it is to be played.
Tokens join(std::initializer_list<Tokens> parts) {
    Tokens out;
    for (const Tokens& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A converted text, ready to play.
void convert(MainWindow& window, const QString& text) {
    child<ImeLineEdit>(window, "inputEdit")->setText(text);
    window.convert();
}

} // namespace

// Qt Test runs the private slots itself. A slot whose name ends in _data fills a table, and the
// slot of the same name without the ending runs once per row. The session and the clock are locals
// of the slot, so rows and tests share no window. The clock is built on the session's window and
// must be declared after it, so that it is destroyed first.
class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    // The level is left at the session's default, where one unit is 144 ms. A dot sounds for one
    // unit and a dash for three (432), and each is followed by a gap of one unit. The space
    // between two letters adds three units, so the key is up for 144 + 432 = 576 ms there. The
    // tail of 250 ms at the end does not change with the level.
    void sosAtLevelFive() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        convert(session.mainWindow(), QStringLiteral("SOS"));
        session.mainWindow().play();
        const Tokens s = repeat({"tone 144", "gap 144"}, 3);
        const Tokens o = repeat({"tone 432", "gap 144"}, 3);
        QCOMPARE(clock.folded(), join({s, {"pause 432"}, o, {"pause 432"}, s, {"gap 250"}}));
        // The playback takes the text away from the left as it sends, so the label and the field
        // have to be put back at the end. The leading space belongs to the converted text.
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(),
                 QStringLiteral(" ･･･ --- ･･･"));
        QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(),
                 QStringLiteral("SOS"));
        QVERIFY(!child<ImeLineEdit>(session.mainWindow(), "inputEdit")->isReadOnly());
        QVERIFY(!session.mainWindow().isPlaying());
        QVERIFY(child<QToolButton>(session.mainWindow(), "playButton")->isEnabled());
        QVERIFY(session.recorder.messages.empty());
    }

    // The expected units follow 24 * (11 - level): level 1 gives 24 * 10 = 240 ms, level 10 gives
    // 24 ms, and level 5 gives the 144 ms used by the other tests.
    void timingFollowsTheLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("expected");
        // "EE": a dot, a pause of one space, a dot.
        auto row = [](int u) {
            return QStringList{QString("tone %1").arg(u),      QString("gap %1").arg(u),
                               QString("pause %1").arg(3 * u), QString("tone %1").arg(u),
                               QString("gap %1").arg(u),       "gap 250"};
        };
        QTest::addRow("level 1") << 1 << row(240);
        QTest::addRow("level 10") << 10 << row(24);
        // Levels outside 1 to 10 are played as the nearest end of the range. Unlimited, the same
        // rule would give 264 ms for level 0 and -96 ms for level 15, which is no length for a
        // wait.
        QTest::addRow("level 0 plays as 1") << 0 << row(240);
        QTest::addRow("level 15 plays as 10") << 15 << row(24);
    }
    void timingFollowsTheLevel() {
        QFETCH(int, level);
        QFETCH(QStringList, expected);
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        session.settings().playLevel = level;
        convert(session.mainWindow(), QStringLiteral("EE"));
        session.mainWindow().play();
        // The tokens are copied into a QStringList to match the data column. The type in QFETCH
        // has to be the one given to addColumn.
        QStringList folded;
        for (const std::string& token : clock.folded())
            folded << QString::fromStdString(token);
        QCOMPARE(folded, expected);
        QCOMPARE(session.settings().playLevel, level); // the stored value stays as it was
    }

    // The conversion puts one space before the first letter, so the typed space makes two on the
    // label. Neither of them is waited for: the first token is the tone, with no pause ahead of
    // it.
    void aLeadingSpaceCausesNoWait() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        convert(session.mainWindow(), QStringLiteral(" E"));
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(), QStringLiteral("  ･"));
        session.mainWindow().play();
        QCOMPARE(clock.folded(), (Tokens{"tone 144", "gap 144", "gap 250"}));
    }

    // An entry is the label, a bar and the field. The label still begins with the element that is
    // sounding and loses it before the next key-down. In the plain row the field has already
    // dropped the letter being sent, so it reads "OS" through all of S. In the framed row it keeps
    // the S until the O begins, and it carries three spaces at its end.
    void theLabelAndFieldScrollWhilePlaying_data() {
        QTest::addColumn<bool>("framing");
        QTest::addColumn<QStringList>("atEachKeyDown");
        // Label and field at each key-down of the first letters of "SOS".
        QTest::addRow("plain") << false
                               << QStringList{"･･･ --- ･･･|OS", "･･ --- ･･･|OS", "･ --- ･･･|OS",
                                              "--- ･･･|S"};
        QTest::addRow("framed") << true
                                << QStringList{"･･･ --- ･･･  -･･･-|SOS   ",
                                               "･･ --- ･･･  -･･･-|SOS   ",
                                               "･ --- ･･･  -･･･-|SOS   ", "--- ･･･  -･･･-|OS   "};
    }
    void theLabelAndFieldScrollWhilePlaying() {
        QFETCH(bool, framing);
        QFETCH(QStringList, atEachKeyDown);
        test::WindowSession session(false);
        // A table whose start sign is empty and whose end sign is -･･･-.
        test::writeTable(session.dir.file("AAA.CWD"), 0, 0xBAAAB000,
                         {{"S", 0xAAA00000}, {"O", 0xBBB00000}});
        // The windows are built here, after the table has been written, so that the file is
        // already in the session's directory when they start.
        session.windows.emplace();
        MainWindow& window = session.mainWindow();
        test::VirtualPlayback clock(session.mainWindow());
        session.settings().framePlayback = framing;
        convert(window, QStringLiteral("SOS"));
        QStringList seen;
        // The hook also runs in gaps and pauses, so the last event is tested to pick out the waits
        // of a sounding element. A check that fails in here returns from the lambda only: the
        // playback goes on, but Qt Test still counts the failure.
        clock.onWait = [&](int) {
            if (clock.events.back() == "down")
                seen << child<QLabel>(window, "outputLabel")->text() + "|" +
                            child<ImeLineEdit>(window, "inputEdit")->text();
            QVERIFY(child<ImeLineEdit>(window, "inputEdit")->isReadOnly());
            QVERIFY(session.mainWindow().isPlaying());
            // Until the playback first changes the field, the cursor is where setText left it, at
            // the end of the text. The position is therefore checked only once the text differs.
            if (child<ImeLineEdit>(window, "inputEdit")->text() != QStringLiteral("SOS"))
                QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->cursorPosition(),
                         0); // shown from its start
        };
        window.play();
        // With framing the 14 elements of the preamble come first.
        const QStringList sosPart = seen.mid(framing ? 14 : 0, 4);
        QCOMPARE(sosPart, atEachKeyDown);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" ･･･ --- ･･･"));
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), QStringLiteral("SOS"));
        QVERIFY(!session.mainWindow().isPlaying());
    }

    void framingWithAnEmptyStartSign() {
        test::WindowSession session(false);
        // Each hexadecimal digit from the left is one element, A for a dot and B for a dash, and
        // zeros fill the rest. The end sign 0xAB000000 is therefore ･-, and the start sign 0 has
        // no elements.
        test::writeTable(session.dir.file("AAA.CWD"), 0, 0xAB000000, {{"E", 0xA0000000}});
        session.windows.emplace();
        MainWindow& window = session.mainWindow();
        test::VirtualPlayback clock(session.mainWindow());
        session.settings().framePlayback = true;
        session.settings().playLevel = 10;
        convert(window, QStringLiteral("E"));
        QString shown;
        // Only the first wait is of interest, because the label then still shows the whole framed
        // text. Later calls find shown filled and leave it alone.
        clock.onWait = [&](int) {
            if (shown.isEmpty())
                shown = child<QLabel>(window, "outputLabel")->text();
        };
        window.play();
        QCOMPARE(shown, QStringLiteral("････ ･-･  ････ ･-･     ･  ･-"));
        const Tokens dot = {"tone 24", "gap 24"};
        const Tokens dash = {"tone 72", "gap 24"};
        const Tokens hr = join({repeat(dot, 4), {"pause 72"}, dot, dash, dot});
        // In a run of spaces the first one waits three units and each further one four. At 24 ms a
        // unit, two spaces take 72 + 96 = 168 ms, and the five spaces between the preamble and the
        // E take 72 + 4 * 96 = 456 ms. The spaces around an empty start sign are thus still waited
        // for.
        QCOMPARE(clock.folded(), join({hr,
                                       {"pause 72", "pause 96"},
                                       hr,
                                       {"pause 72", "pause 96", "pause 96", "pause 96", "pause 96"},
                                       dot,
                                       {"pause 72", "pause 96"},
                                       dot,
                                       dash,
                                       {"gap 250"}}));
        // The frame exists only during the playback. Afterwards the label shows the converted text
        // alone.
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" ･"));
    }

    // The library is loaded and opened once for the playback, and closed and freed at its end. The
    // dot of E and the dash of T give the same three calls, so their lengths can be checked only
    // by the clock.
    void keyerModeKeysTheLibraryAndSoundsNothing() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        test::KeyerLog log(session.windows->keyer());
        convert(session.mainWindow(), QStringLiteral("ET"));
        session.settings().useKeyer = true;
        session.mainWindow().play();
        const Tokens element = {"write 0 254", "close", "open 0"};
        QCOMPARE(log.lines(), join({{"load", "open 0"}, repeat(element, 2), {"close", "free"}}));
        QVERIFY(std::find(clock.events.begin(), clock.events.end(), "down") == clock.events.end());
        // The time runs as it would with sound: the dot and its gap (144 + 144), the space between
        // the letters (432), the dash and its gap (432 + 144) and the tail (250), 1546 ms in all.
        QCOMPARE(clock.now_ms, 144 + 144 + 432 + 432 + 144 + 250);
        QVERIFY(session.recorder.messages.empty());
    }

    // The sound server stopped taking the tone during the playback: the user is
    // told that the sending may have broken off, once, after the playback.
    void aStalledSoundServerIsReported() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        convert(session.mainWindow(), QStringLiteral("SOS"));
        clock.onWait = [&](int) {
            if (clock.now_ms > 500)
                clock.stallCount = 1;
        };
        session.mainWindow().play();
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"再生中にサウンドサーバーが止まったため、符号が途切れたおそれがあります。",
                       "Telvane", MessageIcon::Warning}}));
        // The hook is still set and stores the same 1 again. A stall must therefore be judged by
        // the count rising during a playback, not by its being above zero, or this second run
        // would add a box.
        session.mainWindow().play(); // no new stall: no box
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
    }

    // The keying server for logging programs sends on the same key: while it
    // does, a playback is refused with a box and keys nothing; while the window
    // plays, the key is the window's, and it is free again after.
    void aPlaybackIsRefusedWhileALoggerSendsOnTheSameKey() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        keying::KeyArbiter& key = session.windows->keyArbiter();
        convert(session.mainWindow(), QStringLiteral("E"));
        QVERIFY(key.take(keying::KeyArbiter::Holder::Logger));
        session.mainWindow().play();
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ロガーからの送信中です。送信が終わってから再生してください。", "Telvane",
                       MessageIcon::Warning}}));
        QVERIFY(clock.events.empty());
        QVERIFY(!session.mainWindow().isPlaying());
        QVERIFY(child<QToolButton>(session.mainWindow(), "playButton")->isEnabled());

        key.release(keying::KeyArbiter::Holder::Logger);
        // The flag starts as true and would stay so if the hook never ran, which is why the events
        // are checked as well. Once a take by the logger has succeeded, the && keeps the flag
        // false and tries no further take.
        bool heldWhilePlaying = true;
        clock.onWait = [&](int) {
            heldWhilePlaying = heldWhilePlaying && !key.take(keying::KeyArbiter::Holder::Logger);
        };
        session.mainWindow().play();
        QVERIFY(heldWhilePlaying);
        QVERIFY(!clock.events.empty());
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        QVERIFY(key.holder() == keying::KeyArbiter::Holder::Nobody);
    }

    // The sound server ends during a playback: the playback ends at the next
    // wait, with the key up and a box that says why; the window plays again.
    void aLostSoundServerEndsThePlayback() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        convert(session.mainWindow(), QStringLiteral("SOS"));
        clock.onWait = [&](int) {
            if (clock.now_ms > 500)
                clock.lostDevice = true;
        };
        session.mainWindow().play();
        // The device is lost at the first wait past 500 ms, and the longest single wait here is
        // 432 ms. The limit leaves room for a wait already begun, yet lies far below the 4570 ms
        // of a full run.
        QVERIFY(clock.now_ms < 1500); // SOS takes 4 s at level 5
        QCOMPARE(clock.events.back(), std::string("cut off"));
        // The search runs backwards, so the range from rbegin to lastDown holds just the events
        // after the last key-down. An "up" among them shows that the tone was not left on.
        const auto lastDown = std::find(clock.events.rbegin(), clock.events.rend(), "down");
        QVERIFY(std::find(clock.events.rbegin(), lastDown, "up") != lastDown); // the key is up
        QCOMPARE(
            session.recorder.messages,
            std::vector<RecordedMessage>({{"再生中にサウンド出力が失われたため、再生を止めました。",
                                           "Telvane", MessageIcon::Warning}}));
        QVERIFY(!session.mainWindow().isPlaying());
        QVERIFY(child<QToolButton>(session.mainWindow(), "playButton")->isEnabled());
    }

    void keyerFailuresLeaveEverythingAsItWas_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("openResult");
        QTest::addColumn<QString>("failure"); // what the library tells of a failed open
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason"); // found on the box's second line
        // These are the library calls of one playback. A library that is missing or lacks a
        // function logs none, while a failed open is still followed by close and free.
        QTest::addColumn<QStringList>("calls");
        QTest::addRow("missing library")
            << "usbif4cw-missing"
            << ""
            << "" << kKeyerLoadError << "usbif4cw-missing" << QStringList{};
        QTest::addRow("missing entry point")
            << "usbif4cw_nowrite"
            << ""
            << "" << kKeyerLoadError << "usbif4cw_nowrite.so に usbif4cwWriteData がありません"
            << QStringList{};
        QTest::addRow("open fails") << ""
                                    << "1"
                                    << "/dev/ttyUSB7: No such file or directory" << kKeyerInitError
                                    << "/dev/ttyUSB7: No such file or directory"
                                    << QStringList{"load", "open 0", "close", "free"};
        // When the library gives no reason, the second line of the box names the result of the
        // open call instead, here 2.
        QTest::addRow("open fails, no reason told")
            << ""
            << "2"
            << "" << kKeyerInitError << "usbif4cwOpen の結果：2"
            << QStringList{"load", "open 0", "close", "free"};
    }
    void keyerFailuresLeaveEverythingAsItWas() {
        QFETCH(QString, library);
        QFETCH(QString, openResult);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(QStringList, calls);
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        // The bytes are kept in a local declared before the log, so the pointer handed to the log
        // stays valid for as long as the log exists.
        const QByteArray result = openResult.toLatin1();
        test::KeyerLog log(session.windows->keyer(),
                           openResult.isEmpty() ? nullptr : result.constData());
        ::setenv("TELVANE_KEYER_FAILURE", failure.toUtf8().constData(), 1);
        session.windows->keyer().setLibraryName(library);
        convert(session.mainWindow(), QStringLiteral("E"));
        session.settings().useKeyer = true;
        for (int attempt = 0; attempt < 2; ++attempt) { // another play is possible at once
            session.mainWindow().play();
            QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(),
                     QStringLiteral(" ･"));
            QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(),
                     QStringLiteral("E"));
            QVERIFY(!child<ImeLineEdit>(session.mainWindow(), "inputEdit")->isReadOnly());
            QVERIFY(!session.mainWindow().isPlaying());
        }
        ::unsetenv("TELVANE_KEYER_FAILURE");
        session.windows->keyer().setLibraryName(QString());
        // One box per playback: the message, and the reason on a second line.
        QCOMPARE(session.recorder.messages.size(), std::size_t(2));
        for (const RecordedMessage& box : session.recorder.messages) {
            QCOMPARE(box.caption, std::string("Telvane"));
            QCOMPARE(box.icon, MessageIcon::Error);
            const QStringList lines = QString::fromStdString(box.text).split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], message);
            // The reason is looked for as a part of the line, because some rows give only a piece
            // of it, such as the bare name of the missing library.
            QVERIFY2(lines[1].contains(reason), qPrintable(lines[1]));
        }
        QStringList logged;
        for (const std::string& line : log.lines())
            logged << QString::fromStdString(line);
        // The second attempt has to start afresh. For a failed open that means load, open 0,
        // close, free and then the same four again, so a library kept loaded after the first
        // failure would show up as a missing call.
        QCOMPARE(logged, calls + calls);
        QVERIFY(std::find(clock.events.begin(), clock.events.end(), "down") == clock.events.end());
    }

    // The setup word is compared with literals in the test slot, and a word that matches none of
    // them breaks nothing there. A new row therefore needs its own branch. The icon passes through
    // its column as an int and is cast back before the comparison.
    void failuresBeforeTheLoopEndCleanly_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addRow("no language") << "no language"
                                     << "言語が指定されていません！"
                                     << "Telvane" << int(MessageIcon::Warning);
        QTest::addRow("table gone")
            << "table gone"
            << "ファイル読込エラー\nENGLISH.CWD を開けませんでした（No such "
               "file or directory）。"
            << "CWDataBase" << int(MessageIcon::Warning);
        // A file too short for its signs is no table: it says so, by name.
        QTest::addRow("table too short")
            << "too short"
            << "コードテーブルが読めません：ENGLISH.CWD\n"
               "3 バイトしかなく、開始・終了符号（16 バイト）に足りません"
            << "Telvane" << int(MessageIcon::Warning);
        QTest::addRow("no output device") << "no device"
                                          << "サウンド出力デバイスが見つかりません！"
                                          << "Telvane" << int(MessageIcon::Warning);
    }
    void failuresBeforeTheLoopEndCleanly() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        MainWindow& window = session.mainWindow();
        convert(window, QStringLiteral("E"));
        // Only the boxes caused by the click below are to be compared, so whatever was recorded up
        // to here is dropped.
        session.recorder.messages.clear();
        if (setup == "no language")
            child<QListWidget>(window, "languageList")->clearSelection();
        if (setup == "table gone") {
            // The table is closed before its file goes, so that the playback has to open it again
            // and meets the error. On Linux a file that is still open could be read even after its
            // removal.
            session.windows->codeTable().close();
            std::filesystem::remove(session.dir.file("ENGLISH.CWD"));
        }
        if (setup == "too short") {
            session.windows->codeTable().close();
            // Three bytes are written, the number that the expected message quotes against the 16
            // needed for the signs.
            test::writeBytes(session.dir.file("ENGLISH.CWD"), {0x41, 0, 0});
        }
        clock.hasDevice = setup != "no device";
        // Through the button, as a user plays: an error raised in the handler
        // reaches the application's error report.
        QTest::mouseClick(child<QToolButton>(window, "playButton"), Qt::LeftButton);
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>({{message.toStdString(), caption.toStdString(),
                                                static_cast<MessageIcon>(icon)}}));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" ･"));
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), QStringLiteral("E"));
        QVERIFY(!child<ImeLineEdit>(window, "inputEdit")->isReadOnly());
        QVERIFY(!session.mainWindow().isPlaying());
        QVERIFY(child<QToolButton>(window, "playButton")->isEnabled());
        QVERIFY(std::find(clock.events.begin(), clock.events.end(), "down") == clock.events.end());
    }

    void aSecondPlayWhileOneRunsIsIgnored() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        convert(session.mainWindow(), QStringLiteral("E"));
        bool tried = false;
        clock.onWait = [&](int) {
            if (!tried) {
                // The flag is set before the nested play(). If that call did start a playback, its
                // waits would come back into this hook, and the set flag keeps them from nesting
                // further. The tokens of a single E at the end show that the inner call added
                // nothing.
                tried = true;
                QVERIFY(!child<QToolButton>(session.mainWindow(), "playButton")->isEnabled());
                session.mainWindow().play();
            }
        };
        session.mainWindow().play();
        QCOMPARE(clock.folded(), (Tokens{"tone 144", "gap 144", "gap 250"}));
        QVERIFY(child<QToolButton>(session.mainWindow(), "playButton")->isEnabled());
    }

    void playAndRecordAreDisabledWhileAPlaybackRuns() {
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        MainWindow& window = session.mainWindow();
        convert(window, QStringLiteral("E"));
        QVERIFY(child<QToolButton>(window, "playButton")->isEnabled() &&
                child<QToolButton>(window, "recordButton")->isEnabled());
        int enabledWhilePlaying = 0;
        int dialogsOpened = 0;
        // The runner counts dialogs instead of showing them, and its 0 tells the caller that the
        // dialog was not accepted. It refers to a local variable, so the previous runner must be
        // put back before the test returns.
        const ModalRunner previous = setModalRunner([&](QDialog&) { return ++dialogsOpened, 0; });
        clock.onWait = [&](int) {
            enabledWhilePlaying += child<QToolButton>(window, "playButton")->isEnabled() +
                                   child<QToolButton>(window, "recordButton")->isEnabled();
            // The call goes straight to the window, past the disabled button, so it checks that
            // openRecorder() itself refuses while a playback runs.
            window.openRecorder(); // a recording would miss what plays now
        };
        window.play();
        setModalRunner(previous);
        QCOMPARE(enabledWhilePlaying, 0);
        QCOMPARE(dialogsOpened, 0);
        QVERIFY(child<QToolButton>(window, "playButton")->isEnabled() &&
                child<QToolButton>(window, "recordButton")->isEnabled());
    }

    // The columns give both buttons and the label after the playback. Clearing the text or
    // switching the mode must not be undone by the restoring at the end, so the label stays empty
    // and both buttons stay off. With the keyer turned on, playing stays possible but recording
    // does not.
    void theEndOfAPlaybackKeepsWhatHappenedDuringIt_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("record");
        QTest::addColumn<QString>("label");
        QTest::addRow("nothing") << "" << true << true << " ･";
        QTest::addRow("clear") << "clear" << false << false << "";
        QTest::addRow("mode switch") << "mode" << false << false << "";
        QTest::addRow("options OK, keyer off") << "options" << true << true << " ･";
        QTest::addRow("options OK, keyer on") << "keyer" << true << false << " ･";
    }
    void theEndOfAPlaybackKeepsWhatHappenedDuringIt() {
        QFETCH(QString, during);
        QFETCH(bool, play);
        QFETCH(bool, record);
        QFETCH(QString, label);
        test::WindowSession session;
        test::VirtualPlayback clock(session.mainWindow());
        MainWindow& window = session.mainWindow();
        convert(window, QStringLiteral("E"));
        bool done = false;
        clock.onWait = [&](int) {
            // The action is taken at the first wait only. Later waits find done already true, so
            // the click or the dialog is not repeated.
            if (std::exchange(done, true))
                return;
            if (during == "clear") {
                QTest::mouseClick(child<QToolButton>(window, "clearButton"), Qt::LeftButton);
            } else if (during == "mode") {
                child<QCheckBox>(window, "morseToTextCheck")->setChecked(true);
            } else if (during == "options" || during == "keyer") {
                // Through the main window, as a user opens the options.
                const ModalRunner previous = setModalRunner([&](QDialog& dialog) {
                    // The cast relies on this runner being in place only around
                    // openSoundOptions(), so the dialog it receives is the sound options dialog.
                    auto& options = static_cast<SoundOptionsDialog&>(dialog);
                    child<QCheckBox>(options, "keyerCheck")->setChecked(during == "keyer");
                    options.onOkClicked();
                    // 1 is the value of QDialog::Accepted, the result of a dialog closed with OK.
                    return 1;
                });
                window.openSoundOptions();
                setModalRunner(previous);
            }
        };
        window.play();
        QCOMPARE(child<QToolButton>(window, "playButton")->isEnabled(), play);
        QCOMPARE(child<QToolButton>(window, "recordButton")->isEnabled(), record);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), label);
    }
};

int main(int argc, char** argv) {
    // The application object has to exist before a widget is made, and the font substitutions are
    // registered before the first window is built. The tests click through this application class
    // because its error report turns an error raised in a handler into a box.
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    PlaybackTest test;
    // qExec returns the number of failed tests, so the exit code is zero only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "PlaybackTest.moc"
