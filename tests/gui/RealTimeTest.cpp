/*
 * Checks what the main window sounds, shows and asks of the keyer while real-time mode is on. A
 * test typically opens a WindowSession, switches the mode on, attaches a VirtualPlayback and
 * perhaps a KeyerLog, and only then puts text into inputEdit. The recorded pauses, tones, keyer
 * calls, labels and message boxes are compared with exact lists. The order matters: checking the
 * box causes a run of its own, which stays out of the recordings only if they are attached
 * afterwards. Times are virtual milliseconds at level 5, 144 for a dot and 432 for a dash.
 */
#include "core/settings/Settings.h"
#include "gui/TableSwitchBox.h"
#include "keyer/SerialKeyer.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/TelvaneApplication.h"
#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/FindChild.h"
#include "tests/support/KeyerLog.h"
#include "tests/support/RecordingLines.h"
#include "tests/support/VirtualPlayback.h"
#include "tests/support/WindowSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <fstream>

using namespace telvane;
using telvane::test::child;
using telvane::test::RecordedMessage;
using Tokens = std::vector<std::string>;

namespace {

// A key press as the keyboard sends it.
void typeText(MainWindow& window, const QString& text) {
    // One event per QChar, carrying its text but no key code, so the field sees the characters one
    // after the other and not as one change: "ET" gives two runs.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(child<ImeLineEdit>(window, "inputEdit"), &press);
    }
}

// The click toggles the box, so the mode has to be off when this is called. QVERIFY returns from
// this helper only: after a failure the calling test is marked failed but still runs on.
void realTimeMode(MainWindow& window) {
    QTest::mouseClick(child<QCheckBox>(window, "realTimeCheck"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(window, "realTimeCheck")->isChecked());
}

// What a run sounds at level 5 for the parts of one typed character: the nested
// run's pause, then each part's elements and closing pause, a run's pause
// between parts.
QStringList partsSounded(const QStringList& parts) {
    // Traced for {".", "-"}: gap 288, tone 144, gap 144, gap 288, then gap 288, tone 432, gap 144,
    // gap 288. An empty list still yields the opening pause.
    QStringList lines{"gap 288"};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            lines << "gap 288";
        // A pause of one dot follows the last element too; with the 288 after the part it makes
        // 432, three dots.
        for (QChar symbol : parts[i])
            lines << (symbol == QLatin1Char('.') ? "tone 144" : "tone 432") << "gap 144";
        lines << "gap 288";
    }
    return lines;
}

// As a QStringList the result lets QCOMPARE name the first index that differs, with both values.
QStringList qtLines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines)
        out << QString::fromStdString(line);
    return out;
}

} // namespace

// QTest fills the rows from the slot ending in _data and then runs the slot of the same name once
// per row. session.recorder collects the message boxes, so tests that expect none check that its
// list is empty.
class RealTimeTest : public QObject {
    Q_OBJECT

private slots:

    void eachTypedCharacterSoundsAtOnce_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("label");
        // The nested run with the emptied field waits the closing pause (288 ms
        // at level 5) before the character's elements sound.
        QTest::addRow("E") << "E" << QStringList{"gap 288", "tone 144", "gap 144", "gap 288"}
                           << "E";
        QTest::addRow("lower case is shown upper case")
            << "t" << QStringList{"gap 288", "tone 432", "gap 144", "gap 288"} << "T";
        // No code is found for #, so only the nested run's pause and the closing one remain. The
        // character is still added to the label.
        QTest::addRow("missing from the table") << "#" << QStringList{"gap 288", "gap 288"} << "#";
        QTest::addRow("two characters, one run each")
            << "ET" << QStringList{"gap 288", "tone 144", "gap 144", "gap 288",
                                   "gap 288", "tone 432", "gap 144", "gap 288"}
            << "ET";
        QTest::addRow("character without a code page 932 form")
            << "é" << QStringList{"gap 288", "gap 288"} << "é"; // only a-z become upper case
    }
    void eachTypedCharacterSoundsAtOnce() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(QString, label);
        test::WindowSession session;
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow()); // after the switch's own run
        typeText(session.mainWindow(), typed);
        QCOMPARE(qtLines(clock.folded()), expected);
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(), label);
        // The field is emptied again after a run, which is what lets the T of "ET" be looked up
        // alone.
        QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(), QString());
        QVERIFY(session.recorder.messages.empty());
    }

    // While a logging program's text sounds on the same key, a typed character
    // is refused with a box and sounds nothing; afterwards typing sounds again
    // and leaves the key free.
    void aTypedCharacterIsRefusedWhileALoggerSends() {
        test::WindowSession session;
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow());
        keying::KeyArbiter& key = session.windows->keyArbiter();
        // The test itself holds the key as Logger; without that the typed character would simply
        // sound.
        QVERIFY(key.take(keying::KeyArbiter::Holder::Logger));
        typeText(session.mainWindow(), QStringLiteral("E"));
        QVERIFY(clock.events.empty() || clock.folded() == std::vector<std::string>{"gap 288"});
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ロガーからの送信中です。送信が終わってから入力してください。", "Telvane",
                       MessageIcon::Warning}}));
        // The refused character is dropped from the field, so it cannot sound late once the key is
        // free.
        QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(), QString());
        key.release(keying::KeyArbiter::Holder::Logger);
        // The clock has recorded since before the refusal, so an opening pause noted then would
        // stand in front of the expected list.
        clock.events.clear();
        typeText(session.mainWindow(), QStringLiteral("E"));
        QCOMPARE(qtLines(clock.folded()),
                 (QStringList{"gap 288", "tone 144", "gap 144", "gap 288"}));
        // The run of the typed character has to give the key back by itself.
        QVERIFY(key.holder() == keying::KeyArbiter::Holder::Nobody);
    }

    void aKanaWithoutCodeSoundsInItsParts_data() {
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QStringList>("expected");
        // カ then ゛, as if typed one after the other: the closing pause of the
        // first and the nested run's pause of the second lie between them.
        const QStringList kaMark{"gap 288", "tone 144", "gap 144", "tone 432",
                                 "gap 144", "tone 144", "gap 144", "tone 144",
                                 "gap 144", "gap 288",  "gap 288", "tone 144",
                                 "gap 144", "tone 144", "gap 144", "gap 288"};
        // The list reads as 288, .-.. for カ, 288 twice, .. for the mark, and 288. This row and the
        // next two differ only in how the text arrives: one composed character, two half-width
        // ones, or カ with U+3099.
        QTest::addRow("ガ") << QStringLiteral("ガ") << kaMark;
        QTest::addRow("half-width, committed at once") << QStringLiteral("ｶﾞ") << kaMark;
        QTest::addRow("combining mark") << QStringLiteral("カ\u3099") << kaMark;
        // The small kana sounds as the full-size ツ, .--., in a single part, hence one opening and
        // one closing pause.
        QTest::addRow("small kana")
            << QStringLiteral("ッ")
            << QStringList{"gap 288",  "tone 144", "gap 144",  "tone 432", "gap 144",
                           "tone 432", "gap 144",  "tone 144", "gap 144",  "gap 288"};
        // Two kana at once count as a paste: they are not split into parts but looked up whole,
        // and as no code is found only the pauses sound.
        QTest::addRow("pasted") << QStringLiteral("ガガ") << QStringList{"gap 288", "gap 288"};
    }
    void aKanaWithoutCodeSoundsInItsParts() {
        QFETCH(QString, committed);
        QFETCH(QStringList, expected);
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        const auto japanese = child<QListWidget>(window, "languageList")
                                  ->findItems(QStringLiteral("JAPANESE"), Qt::MatchExactly);
        // Ends the test before front() is called on a list that might be empty.
        QCOMPARE(japanese.size(), 1);
        child<QListWidget>(window, "languageList")->setCurrentItem(japanese.front());
        realTimeMode(window);
        test::VirtualPlayback clock(session.mainWindow());
        child<ImeLineEdit>(window, "inputEdit")
            ->setText(committed); // as an input method commits its text
        QCOMPARE(qtLines(clock.folded()), expected);
        // The label keeps the text as committed, half-width or combining, not the parts that were
        // sounded.
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), committed);
        QVERIFY(session.recorder.messages.empty());
    }

    void withTheSwitchKanaAfterLatinSoundsHoreFirstAndLatinAfterKanaRata() {
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        // The test relies on starting in Latin: with ENGLISH selected the first E needs no sign
        // before it.
        QCOMPARE(child<QListWidget>(window, "languageList")->currentItem()->text(),
                 QStringLiteral("ENGLISH"));
        child<QCheckBox>(window, "mainSwitchCheck")->click();
        realTimeMode(window);
        test::VirtualPlayback clock(window);
        typeText(window, QStringLiteral("E"));
        child<ImeLineEdit>(window, "inputEdit")
            ->setText(QStringLiteral("ハ")); // as an input method commits it
        child<ImeLineEdit>(window, "inputEdit")
            ->setText(QStringLiteral("1")); // a figure stays in Wabun
        typeText(window, QStringLiteral("E"));
        // Four runs: . for E; -..--- (ホレ) before -... for ハ; .---- alone, as the figure changes no
        // table; ...-. (ラタ) before . for the last E. Sign and character are parts of one run, so
        // partsSounded gets them in one list. The label shows the characters without the signs.
        QCOMPARE(qtLines(clock.folded()), partsSounded({"."}) + partsSounded({"-..---", "-..."}) +
                                              partsSounded({".----"}) +
                                              partsSounded({"...-.", "."}));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral("Eハ1E"));
        QVERIFY(session.recorder.messages.empty());
    }

    void aPastedTextIsLookedUpWhole() {
        test::WindowSession session;
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow());
        // Typed singly, the two letters would sound a dot each. Set in one change they are one
        // entry to look up, for which there is no code.
        child<ImeLineEdit>(session.mainWindow(), "inputEdit")
            ->setText(QStringLiteral("EE")); // as a paste arrives
        QCOMPARE(qtLines(clock.folded()), (QStringList{"gap 288", "gap 288"}));
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(), QStringLiteral("EE"));
    }

    void checkingTheBoxWithTextInTheFieldRunsOnceEmpty() {
        test::WindowSession session;
        // Attached before the box is checked, unlike in the other tests, because the run caused by
        // the switch itself is the subject here.
        test::VirtualPlayback clock(session.mainWindow());
        test::KeyerLog log(session.windows->keyer());
        session.settings().useKeyer = true;
        child<ImeLineEdit>(session.mainWindow(), "inputEdit")->setText(QStringLiteral("SOS"));
        realTimeMode(session.mainWindow());
        QCOMPARE(qtLines(clock.folded()), QStringList{"gap 288"});
        // The keyer is opened and closed though nothing is keyed: SOS was cleared before the run,
        // so no write appears.
        QCOMPARE(qtLines(log.lines()), (QStringList{"load", "open 0", "close", "free"}));
        QVERIFY(session.recorder.messages.empty());
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(), QString());
    }

    void keyerModeCallOrderForOneCharacter() {
        test::WindowSession session;
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow());
        test::KeyerLog log(session.windows->keyer());
        session.settings().useKeyer = true;
        typeText(session.mainWindow(), QStringLiteral("A"));
        // The nested run is complete, from load to free, before the first element is keyed. For
        // each element the keyer is written to, closed and opened again, so it is still open for
        // the outer run's close and free.
        QCOMPARE(qtLines(log.lines()), (QStringList{"load", "open 0",                  // outer run
                                                    "load", "open 0", "close", "free", // nested run
                                                    "write 0 254", "close", "open 0",  // dot
                                                    "write 0 254", "close", "open 0",  // dash
                                                    "close", "free"}));
        QVERIFY2(std::find(clock.events.begin(), clock.events.end(), "down") == clock.events.end(),
                 "no tone in keyer mode");
        // Opening pause, dot, pause, dash, pause, closing pause: 1440 ms, the time the same
        // character takes as sound.
        QCOMPARE(clock.now_ms, 288 + 144 + 144 + 432 + 144 + 288);
    }

    void theShippedSerialKeyerKeysEachTypedCharacter() {
        test::WindowSession session;
        test::PseudoTerminal port;
        QVERIFY(!port.slave().empty());
        // The temporary stream is destroyed at the end of this statement, so the port is written
        // out before the keyer is used.
        std::ofstream(session.dir.file("TLV.INI")) << "[Keyer]\nPort=" << port.slave() << "\n";
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow());
        test::RecordingLines lines([&] { return clock.now_ms; });
        keyer::useModemLines(&lines);
        session.windows->keyer().setLibraryName(QString::fromUtf8(TELVANE_SHIPPED_KEYER));
        session.settings().useKeyer = true;
        typeText(session.mainWindow(), QStringLiteral("A"));
        // Taken back before the comparison: a failing QCOMPARE returns at once, and the keyer
        // would be left pointing at a local object that is gone.
        keyer::useModemLines(nullptr);
        // The nested run's close comes before the first key down, which still keys.
        QCOMPARE(lines.changes(), (std::vector<test::LineChange>{{288, "DTR", true},
                                                                 {432, "DTR", false},
                                                                 {576, "DTR", true},
                                                                 {1008, "DTR", false}}));
        QVERIFY(session.recorder.messages.empty());
    }

    // A failing keyer is reported once, not at every key typed after it; each
    // character is dropped all the same. Switching the mode on anew reports it
    // again.
    void keyerFailuresAreShownOnce_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("openResult");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("calls");
        // Nothing can be loaded, so no call is logged, and the box gives the name asked for as the
        // reason.
        QTest::addRow("library missing")
            << "usbif4cw-missing"
            << "" << kKeyerLoadError << "usbif4cw-missing" << QStringList{};
        // The calls for one character: a failed open is still followed by a close, in the outer
        // and the nested run, and the outer free comes last.
        QTest::addRow("open fails") << ""
                                    << "1" << kKeyerInitError << "/dev/ttyUSB7: Permission denied"
                                    << QStringList{"load", "open 0", "close",         // outer
                                                   "load", "open 0", "close", "free", // nested
                                                   "free"};
    }
    void keyerFailuresAreShownOnce() {
        QFETCH(QString, library);
        QFETCH(QString, openResult);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(QStringList, calls);
        test::WindowSession session;
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow());
        // Kept in a named variable because the log is given a bare pointer into it; a temporary's
        // bytes would be gone after the statement.
        const QByteArray result = openResult.toLatin1();
        test::KeyerLog log(session.windows->keyer(),
                           openResult.isEmpty() ? nullptr : result.constData());
        ::setenv("TELVANE_KEYER_FAILURE", "/dev/ttyUSB7: Permission denied", 1);
        session.windows->keyer().setLibraryName(library);
        session.settings().useKeyer = true;
        typeText(session.mainWindow(), QStringLiteral("EEE"));
        // One box for three characters. The size is checked before element 0 is read.
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        const QStringList lines =
            QString::fromStdString(session.recorder.messages[0].text).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], message);
        QVERIFY2(lines[1].contains(reason), qPrintable(lines[1]));
        QCOMPARE(session.recorder.messages[0].icon, MessageIcon::Error);
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(),
                 QString()); // nothing is added
        QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(), QString());
        // The calls repeat for all three characters: after the first failure the box is left out,
        // not the attempt.
        QCOMPARE(qtLines(log.lines()), calls + calls + calls);
        QVERIFY(std::find(clock.events.begin(), clock.events.end(), "down") == clock.events.end());

        // Switched off first because the helper's click needs an unchecked box. By the time the
        // next E has been typed, a second box must have been shown.
        child<QCheckBox>(session.mainWindow(), "realTimeCheck")->setChecked(false);
        realTimeMode(session.mainWindow());
        typeText(session.mainWindow(), QStringLiteral("E"));
        QCOMPARE(session.recorder.messages.size(), std::size_t(2));
        ::unsetenv("TELVANE_KEYER_FAILURE");
    }

    void noLanguageWarnsAndReleasesTheKeyer() {
        test::WindowSession session(false);
        realTimeMode(session.mainWindow());
        test::VirtualPlayback clock(session.mainWindow());
        test::KeyerLog log(session.windows->keyer());
        session.settings().useKeyer = true;
        typeText(session.mainWindow(), QStringLiteral("E"));
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>({{"変換に使用するファイルが指定されていません！",
                                                "Telvane", MessageIcon::Warning}}));
        QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(), QString());
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(), QString());
        // Outer load and open, the complete nested run, outer close and free: the missing table
        // must not leave the keyer open.
        QCOMPARE(qtLines(log.lines()), (QStringList{"load", "open 0", "load", "open 0", "close",
                                                    "free", "close", "free"}));
    }

    void aTableThatCannotBeReopened() {
        test::WindowSession session;
        realTimeMode(session.mainWindow());
        // Removed only after the mode is on, so the failure comes up with the typed character and
        // not with the switch's own run.
        std::filesystem::remove(session.dir.file("ENGLISH.CWD"));
        test::VirtualPlayback clock(session.mainWindow());
        typeText(session.mainWindow(), QStringLiteral("E"));
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>({{"ファイル読込エラー\nENGLISH.CWD "
                                                "を開けませんでした（No such file or directory）。",
                                                "CWDataBase", MessageIcon::Warning}}));
        QCOMPARE(child<ImeLineEdit>(session.mainWindow(), "inputEdit")->text(), QString());
        QCOMPARE(child<QLabel>(session.mainWindow(), "outputLabel")->text(), QString());
    }
};

int main(int argc, char** argv) {
    // The application object must exist before the widgets that the tests create. qExec returns
    // the number of failed tests, so the exit code is 0 only if they all pass.
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    RealTimeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RealTimeTest.moc"
