/*
 * Drives the main window, and the windows and dialogs it opens, through their own widgets and
 * compares the texts, button states, saved settings and recorded messages that result. A test that
 * needs the program builds a Session, which brings its own folder, the windows and a recorder for
 * the messages. Input reaches the field as key events or by setText, a conversion follows by
 * Enter, button or convert(), and the result is read from outputLabel. New table files are seen by
 * an AppWindows built after they are written. The current directory belongs to the whole process,
 * so a test that moves it sets it back before comparing: a failed QCOMPARE leaves the test
 * function at once.
 */
#include "gui/MainWindow.h"
#include "core/codetable/CodeTable.h"
#include "core/settings/Settings.h"
#include "gui/AppWindows.h"
#include "gui/DecodeWindow.h"
#include "gui/ReceiveWindow.h"
#include "gui/RecorderDialog.h"
#include "gui/SoundOptionsDialog.h"
#include "gui/TableEditorDialog.h"
#include "gui/TableSwitchBox.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/ModalRunner.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualPlayback.h"
#include "tests/support/WindowSession.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <filesystem>
#include <optional>

using namespace telvane;
using telvane::test::child;
using telvane::test::MessageRecorder;
using telvane::test::RecordedMessage;

namespace {

// Each letter's code is preceded by one space, so the result starts with a space. Dots are the
// half-width katakana middle dot and dashes the ASCII hyphen; a comparison with "." would fail.
const QString kSosMorse = QStringLiteral(" ･･･ --- ･･･");

} // namespace

// QTest runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the rows for the slot of the same name without the ending, which is then run once for each
// row.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    using Session = test::WindowSession;

    // Key presses as the keyboard sends them, non-Latin characters included.
    static void typeText(MainWindow& window, const QString& text) {
        // One event pair goes out per UTF-16 unit. That suits the letters, kana and signs used
        // here; a character outside the basic plane would arrive as two halves.
        for (QChar c : text) {
            // The key code stays unknown, so the character is carried by the event's text alone.
            // The field therefore has to work from the text and not from the key.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            // sendEvent delivers at once and does not take ownership, so an event on the stack is
            // enough and the field is up to date when the call returns.
            QCoreApplication::sendEvent(child<ImeLineEdit>(window, "inputEdit"), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(child<ImeLineEdit>(window, "inputEdit"), &release);
        }
    }
    // Converts by way of the field's own Enter handling, where window.convert() would skip it.
    // Keyboard events go straight to the field, so it need not have the focus.
    static void pressEnter(MainWindow& window) {
        QTest::keyClick(child<ImeLineEdit>(window, "inputEdit"), Qt::Key_Return);
    }

private slots:
    // The list is built from file names alone: an empty table file and even a directory are
    // listed, the extension matches in either case, and notes.txt is left out.
    void startUpListsTheTablesAndSelectsTheFirst() {
        Session session;
        std::filesystem::create_directory(session.dir.path() / "AAA.CWD"); // listed all the same
        test::writeBytes(session.dir.file("zulu.cwd"), {});
        test::writeBytes(session.dir.file("notes.txt"), {});
        // Session has already built its windows by now, from the folder as it was before these
        // entries were made.
        AppWindows again; // a second start in the same folder sees the new entries
        MainWindow& window = again.mainWindow();
        window.show();
        QListWidget* list = child<QListWidget>(window, "languageList");
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        // The list shows the names without the extension, while fileNames() keeps it. Both have
        // the same order, and other tests rely on that when they use an index into fileNames() as
        // the row to select.
        QCOMPARE(names, QStringList({"AAA", "ENGLISH", "JAPANESE", "zulu"}));
        QCOMPARE(again.languages().fileNames(),
                 QStringList({"AAA.CWD", "ENGLISH.CWD", "JAPANESE.CWD", "zulu.cwd"}));
        QCOMPARE(window.selectedLanguage(), 0);
        QCOMPARE(window.windowTitle(), QStringLiteral("Telvane Ver.4.01"));
        // Nothing has been converted yet, so there is nothing to play or record.
        QVERIFY(!child<QToolButton>(window, "playButton")->isEnabled());
        QVERIFY(!child<QToolButton>(window, "recordButton")->isEnabled());
    }

    void enterAndTheConvertButtonGiveTheMorseText() {
        Session session;
        MainWindow& window = session.mainWindow();
        child<QListWidget>(window, "languageList")->setCurrentRow(0);
        typeText(window, QStringLiteral("sos"));
        // The letters were typed in lower case; the field raises them as they arrive, before the
        // conversion sees them.
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), QStringLiteral("SOS"));
        pressEnter(window);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), kSosMorse);
        QVERIFY(child<QToolButton>(window, "playButton")->isEnabled());
        QVERIFY(child<QToolButton>(window, "recordButton")->isEnabled());
        QVERIFY(session.windows->codeTable().isOpen());

        // The label is emptied by hand so that the next comparison can only pass if the button has
        // converted again. The field still holds SOS.
        child<QLabel>(window, "outputLabel")->clear();
        QTest::mouseClick(child<QToolButton>(window, "convertButton"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), kSosMorse);
        QVERIFY(session.recorder.messages.empty());
    }

    // The rule behind the outputs: a character with a code gives a space and then the code, and a
    // space or a character without a code gives a single space. Column names and types must match
    // the QFETCH lines of conversionRules.
    void conversionRules_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // Between the words stand two spaces, one for the space typed and one that leads the next
        // S.
        QTest::addRow("two words") << "ENGLISH"
                                   << "SOS SOS"
                                   << " ･･･ --- ･･･  ･･･ --- ･･･";
        // The # gives its one space, so " ･･･", " " and " ･･･" join to the same text that "S S"
        // would give.
        QTest::addRow("missing character") << "ENGLISH"
                                           << "S#S"
                                           << " ･･･  ･･･";
        QTest::addRow("character without a code page 932 form") << "ENGLISH"
                                                                << "SéS"
                                                                << " ･･･  ･･･";
        QTest::addRow("full-width space") << "ENGLISH"
                                          << "S　S"
                                          << " ･･･  ･･･";
        QTest::addRow("all missing gives spaces") << "ENGLISH"
                                                  << "##"
                                                  << "  ";
        QTest::addRow("kana") << "JAPANESE"
                              << "イロハ"
                              << " ･- ･-･- -･･･";
        QTest::addRow("hiragana") << "JAPANESE"
                                  << "いろは"
                                  << " ･- ･-･- -･･･";
        // A voiced kana is sent as its plain kana and then the voicing mark, and a small kana as
        // the large one. ガ becomes カ ･-･･ and ･･, ッ becomes ツ ･--･, and コ ---- and ウ ･･- follow:
        // five codes from four characters.
        QTest::addRow("voiced and small kana as operators send them") << "JAPANESE"
                                                                      << "ガッコウ"
                                                                      << " ･-･･ ･･ ･--･ ---- ･･-";
        // Here the voicing mark is a character of its own, so five characters go in. The result
        // has to equal that of the full-width row above.
        QTest::addRow("half-width kana") << "JAPANESE"
                                         << "ｶﾞｯｺｳ"
                                         << " ･-･･ ･･ ･--･ ---- ･･-";
        // ゔ must be split into ウ ･･- and the mark ･･ although code page 932 has no form for it. A
        // lookup that went by the code page first would give a gap, as it does for é.
        QTest::addRow("voiced hiragana outside code page 932") << "JAPANESE"
                                                               << "ゔ"
                                                               << " ･･- ･･";
        QTest::addRow("full-width letters") << "ENGLISH"
                                            << "ＳＯＳ"
                                            << " ･･･ --- ･･･";
    }
    void conversionRules() {
        QFETCH(QString, table);
        QFETCH(QString, input);
        QFETCH(QString, output);
        Session session;
        MainWindow& window = session.mainWindow();
        // The row is found by file name, since its number depends on what the folder holds. A name
        // that is not there gives -1, which leaves no row selected.
        child<QListWidget>(window, "languageList")
            ->setCurrentRow(session.windows->languages().fileNames().indexOf(table + ".CWD"));
        child<ImeLineEdit>(window, "inputEdit")->setText(input);
        window.convert();
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), output);
        // Spaces alone have nothing to sound.
        QCOMPARE(child<QToolButton>(window, "playButton")->isEnabled(),
                 output.contains(QLatin1Char('-')) || output.contains(QStringLiteral("･")));
    }

    // What the table has nothing for is named, as the command line names it,
    // and a result with nothing to sound leaves play (and record) disabled,
    // also after a conversion that had something.
    void whatCannotBeConvertedIsNamed_data() {
        // A row's message is the exact text expected, and an empty one means that no message may
        // appear. The column plays tells whether play and record are enabled after the row's
        // conversion.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("morseToText");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("plays");
        QTest::addRow("kana with ENGLISH")
            << "ENGLISH" << false << "アイウ"
            << "   "
            << "符号表（ENGLISH）にない文字は変換できません：ア イ ウ" << false;
        // The # occurs twice and gives a space each time, the last one at the end of the output,
        // but the message names it once. The two S still sound, so play is enabled.
        QTest::addRow("some missing, each once")
            << "ENGLISH" << false << "S#S#"
            << " ･･･  ･･･ "
            << "符号表（ENGLISH）にない文字は変換できません：#" << true;
        // The message must show é itself and not a replacement character, even though code page
        // 932 cannot hold it.
        QTest::addRow("no code page 932 form")
            << "ENGLISH" << false << "SéS"
            << " ･･･  ･･･"
            << "符号表（ENGLISH）にない文字は変換できません：é" << true;
        // Twelve different characters are missing. The first ten, ア to コ, are named and the other
        // two, サ and シ, are only counted: ほか2個. The output still has one space for each of the
        // twelve.
        QTest::addRow("many, a few named")
            << "ENGLISH" << false << "アイウエオカキクケコサシ"
            << "            "
            << "符号表（ENGLISH）にない文字は変換できません：ア イ ウ エ オ カ キ ク ケ コ ほか2個"
            << false;
        QTest::addRow("all there") << "JAPANESE" << false << "イロハ"
                                   << " ･- ･-･- -･･･"
                                   << "" << true;
        // A code that no letter has adds nothing to the text, unlike a missing character in the
        // other direction, which leaves a space: S and O come out side by side.
        QTest::addRow("a code no letter has")
            << "ENGLISH" << true << "･･･ ･････････ ---"
            << "SO"
            << "符号表（ENGLISH）にない符号は変換できません：･････････" << true;
    }
    void whatCannotBeConvertedIsNamed() {
        QFETCH(QString, table);
        QFETCH(bool, morseToText);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QFETCH(bool, plays);
        Session session;
        MainWindow& window = session.mainWindow();
        child<QListWidget>(window, "languageList")
            ->setCurrentRow(session.windows->languages().fileNames().indexOf(table + ".CWD"));
        child<QCheckBox>(window, "morseToTextCheck")->setChecked(morseToText);
        // A first conversion that the chosen table can do, so that the row's own conversion starts
        // from a window that has already had a result. JAPANESE gets イ and not SOS, since the text
        // has to suit the table.
        child<ImeLineEdit>(window, "inputEdit")
            ->setText(morseToText                         ? QStringLiteral("･･･")
                      : table == QLatin1String("ENGLISH") ? QStringLiteral("SOS")
                                                          : QStringLiteral("イ"));
        window.convert();
        if (!morseToText)
            QVERIFY(child<QToolButton>(window, "playButton")->isEnabled());
        // Only messages from the row's own conversion may count in the comparison below.
        session.recorder.messages.clear();
        child<ImeLineEdit>(window, "inputEdit")->setText(input);
        pressEnter(window);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), output);
        if (message.isEmpty()) {
            QVERIFY(session.recorder.messages.empty());
        } else {
            // The whole list is compared, so a second message would fail the test as surely as a
            // wrong text, caption or icon.
            QCOMPARE(session.recorder.messages,
                     std::vector<RecordedMessage>(
                         {{message.toStdString(), "Telvane", MessageIcon::Warning}}));
        }
        // Converting Morse to text does not touch play and record, so their state says nothing
        // about the result in that direction.
        if (!morseToText) {
            QCOMPARE(child<QToolButton>(window, "playButton")->isEnabled(), plays);
            QCOMPARE(child<QToolButton>(window, "recordButton")->isEnabled(), plays);
        }
    }

    // A table's name with descenders shows whole: each row of the language
    // lists is at least as high as its font's line spacing, at every size.
    void languageRowsAreAsHighAsTheirFont() {
        // The table exists for its name: q, p, j and y all reach below the baseline, so a row that
        // is too low would cut them. The windows are built anew because the file has to be there
        // when the folder is listed.
        Session session;
        test::writeTable(session.dir.file("qrpjy.CWD"), 0, 0, {{"S", 0xB0000000}});
        AppWindows again;
        MainWindow& window = again.mainWindow();
        window.show();
        // Row heights are measured on a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int named = again.languages().names().indexOf(QStringLiteral("qrpjy"));
        QVERIFY(named >= 0);
        DecodeWindow& decode = again.decodeWindow();
        // The decode window is handed its names here, in the order of the main window's list, so
        // the index in named finds the same table in both lists.
        decode.setLanguages(again.languages().names(), named);
        decode.show();
        QVERIFY(QTest::qWaitForWindowExposed(&decode));
        for (QListWidget* list : {child<QListWidget>(window, "languageList"),
                                  child<QListWidget>(decode, "languageList")}) {
            for (int pixels : {12, 14, 16, 20, 24}) {
                list->setFont(proportionalFont(pixels));
                // Lets the list handle the font change and lay out its rows again before they are
                // measured. Without it the height could still be that of the size before.
                QCoreApplication::processEvents();
                const QFontMetrics metrics(list->font());
                QListWidgetItem* item = list->item(named);
                list->scrollToItem(item);
                const QRect row = list->visualItemRect(item);
                // Line spacing is ascent, descent and leading together. The message gives size,
                // row and line, because one function covers five sizes in two lists and the line
                // number alone would not tell which one failed.
                QVERIFY2(row.height() >= metrics.lineSpacing(),
                         qPrintable(QStringLiteral("%1 px: row %2, line %3")
                                        .arg(pixels)
                                        .arg(row.height())
                                        .arg(metrics.lineSpacing())));
                // The descenders lie inside the row.
                const QRect ink = metrics.tightBoundingRect(QStringLiteral("qrpjy"));
                QVERIFY2(ink.height() <= row.height(),
                         qPrintable(QStringLiteral("%1 px: row %2, ink %3")
                                        .arg(pixels)
                                        .arg(row.height())
                                        .arg(ink.height())));
            }
        }
    }

    // Each row gives the keys typed, what the field then shows and the text decoded from it. The
    // field turns the keys for a dot into the half-width middle dot and leaves the hyphen as it
    // is.
    void morseToTextMode_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("output");
        QTest::addRow("keys . and -") << "ENGLISH"
                                      << "... --- ..."
                                      << "･･･ --- ･･･"
                                      << "SOS";
        // Typing /// must give the same three dots as typing "..." does.
        QTest::addRow("key / is a dot") << "ENGLISH"
                                        << "/// ---"
                                        << "･･･ ---"
                                        << "SO";
        QTest::addRow("full-width middle dot") << "ENGLISH"
                                               << "・-"
                                               << "･-"
                                               << "A";
        // One space parts letters and two part words, so the double space in the field becomes the
        // single space in "S O".
        QTest::addRow("word gap") << "ENGLISH"
                                  << "...  ---"
                                  << "･･･  ---"
                                  << "S O";
        // A space at the start is kept. The window's own Morse text begins with one, so text
        // decoded from it begins with a space too.
        QTest::addRow("leading space") << "ENGLISH"
                                       << " ..."
                                       << " ･･･"
                                       << " S";
        QTest::addRow("kana") << "JAPANESE"
                              << "--.--"
                              << "--･--"
                              << "ア";
        // The JAPANESE table has to give the digit 1 for ･----, not the kanji for it.
        QTest::addRow("digits, not kanji numerals") << "JAPANESE"
                                                    << ".----"
                                                    << "･----"
                                                    << "1";
        // The field accepts a code of nine symbols. No letter has it, so the output is empty.
        QTest::addRow("nine symbols") << "ENGLISH"
                                      << "........."
                                      << "･････････"
                                      << "";
    }
    void morseToTextMode() {
        QFETCH(QString, table);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, output);
        Session session;
        MainWindow& window = session.mainWindow();
        child<QListWidget>(window, "languageList")
            ->setCurrentRow(session.windows->languages().fileNames().indexOf(table + ".CWD"));
        QTest::mouseClick(child<QCheckBox>(window, "morseToTextCheck"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>(window, "morseToTextCheck")->isChecked());
        // Morse to text and real time exclude each other: while one is checked, the other's box is
        // disabled. realTimeModeSwitch checks the opposite direction.
        QVERIFY(!child<QCheckBox>(window, "realTimeCheck")->isEnabled());
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->inputMode(),
                 ImeLineEdit::InputMode::HalfWidthKatakana);
        // Typed rather than set, because the row also checks what the keys leave in the field.
        typeText(window, typed);
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), field);
        pressEnter(window);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), output);
        QVERIFY2(!child<QToolButton>(window, "playButton")->isEnabled(),
                 "Morse to text leaves the buttons alone");

        // Leaving the mode closes the input method, frees the real time box and empties both field
        // and output, as Morse left in the field would be taken for text.
        QTest::mouseClick(child<QCheckBox>(window, "morseToTextCheck"), Qt::LeftButton);
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->inputMode(),
                 ImeLineEdit::InputMode::Closed);
        QVERIFY(child<QCheckBox>(window, "realTimeCheck")->isEnabled());
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QString());
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), QString());
    }

    void theTableSwitchConvertsBothWaysAndIsKeptForTheNextStart() {
        Session session;
        MainWindow& window = session.mainWindow();
        QCOMPARE(window.selectedLanguage(), 0); // ENGLISH
        QVERIFY(!child<QCheckBox>(window, "mainSwitchCheck")->isChecked());
        QVERIFY(!child<QComboBox>(window, "mainSwitchTable")->isEnabled());
        // With ENGLISH selected, the other table is offered from the start, even while the switch
        // is off.
        QCOMPARE(child<QComboBox>(window, "mainSwitchTable")->currentText(),
                 QStringLiteral("JAPANESE"));
        child<QCheckBox>(window, "mainSwitchCheck")->click();
        QVERIFY(child<QComboBox>(window, "mainSwitchTable")->isEnabled());
        // The signs ホレ and ラタ are each sent as one code with no gap inside: ホ -･･ and レ --- make
        // -･･---, ラ ･･･ and タ -･ make ･･･-･. Between them ハ is -･･･ from JAPANESE, while DE and 73
        // come from ENGLISH.
        const QString morse =
            QStringLiteral(" -･･ ･  -･･---  -･･･  ･･･-･  --･･･ ･･･--"); // ホレ ハ ラタ
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("DE ホレ ハ ラタ 73"));
        pressEnter(window);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), morse);
        QTest::mouseClick(child<QCheckBox>(window, "morseToTextCheck"), Qt::LeftButton);
        child<ImeLineEdit>(window, "inputEdit")->setText(morse);
        pressEnter(window);
        // The signs themselves are not shown as kana. Each has a word gap on either side, giving
        // two spaces, and stands as a space itself, which makes the three spaces before and after
        // ハ.
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" DE   ハ   73"));
        QVERIFY(session.recorder.messages.empty());

        // A switch table that cannot be read is named with the reason.
        std::filesystem::remove(session.dir.file("JAPANESE.CWD"));
        // The field still holds the same Morse, so only the deleted file can make this conversion
        // fail. The output of the one before stays in place.
        pressEnter(window);
        QCOMPARE(session.recorder.messages,
                 std::vector<test::RecordedMessage>(
                     {{"切替先のコード表 JAPANESE.CWD を読み込めません（ファイルがありません）",
                       "Telvane", MessageIcon::Warning}}));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" DE   ハ   73"));

        window.close(); // saves the settings
        // The old windows go first and the table is put back before the new ones are built, so
        // that the next start finds JAPANESE again and can restore the choice.
        session.windows.reset();
        std::filesystem::copy_file(std::filesystem::path(TELVANE_TABLES_DIR) / "JAPANESE.CWD",
                                   session.dir.file("JAPANESE.CWD"));
        session.windows.emplace();
        QVERIFY(child<QCheckBox>(session.mainWindow(), "mainSwitchCheck")->isChecked());
        QCOMPARE(child<QComboBox>(session.mainWindow(), "mainSwitchTable")->currentText(),
                 QStringLiteral("JAPANESE"));
        QVERIFY2(!child<QCheckBox>(session.decode(), "decodeSwitchCheck")->isChecked(),
                 "each window chooses its own");
    }

    // JAPANESE selected and ENGLISH to switch to: ENGLISH's signs are サ and
    // ン in JAPANESE, so the pair is refused with the characters named.
    void aPairWhoseSignsAreCharactersOfTheTableIsRefused() {
        Session session;
        MainWindow& window = session.mainWindow();
        // The pair is the reverse of the one in the test before, where the signs ホレ and ラタ did not
        // clash with ENGLISH and no message appeared.
        child<QListWidget>(window, "languageList")->setCurrentRow(1); // JAPANESE
        child<QCheckBox>(window, "mainSwitchCheck")->click();
        child<QComboBox>(window, "mainSwitchTable")->setCurrentIndex(0); // ENGLISH
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("サクラ"));
        pressEnter(window);
        // サ is sent as -･-･- and ン as ･-･-･, the very codes that would switch tables. On reception
        // the letter and the sign could not be told apart, so the message names both characters
        // with their codes.
        QCOMPARE(session.recorder.messages,
                 std::vector<test::RecordedMessage>(
                     {{"切替先のコード表 ENGLISH.CWD の開始・終了符号が JAPANESE の文字（サ "
                       "-･-･-、ン ･-･-･）の符号と同じため、切り替えられません",
                       "Telvane", MessageIcon::Warning}}));
    }

    void playAndRecordButtonRules() {
        Session session;
        MainWindow& window = session.mainWindow();
        // Reads both buttons afresh at each call, play first and record second.
        auto buttons = [&] {
            return std::pair(child<QToolButton>(window, "playButton")->isEnabled(),
                             child<QToolButton>(window, "recordButton")->isEnabled());
        };
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
        window.convert();
        QCOMPARE(buttons(), std::pair(true, true));

        // Clear disables both.
        QTest::mouseClick(child<QToolButton>(window, "clearButton"), Qt::LeftButton);
        QCOMPARE(buttons(), std::pair(false, false));
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), QString());
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QString());

        // With the keyer on, recording stays off.
        session.settings().useKeyer = true;
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("E"));
        window.convert();
        QCOMPARE(buttons(), std::pair(true, false));
        session.settings().useKeyer = false;

        // An empty result leaves both as they were: enabled ones stay enabled.
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
        window.convert();
        QCOMPARE(buttons(), std::pair(true, true));
        {
            // With its signals blocked, the field is emptied without the window noticing.
            // Otherwise the edit would withdraw the conversion and disable both buttons, and
            // nothing could be learnt about what an empty conversion does to them.
            const QSignalBlocker quiet(
                child<ImeLineEdit>(window, "inputEdit")); // emptied without withdrawing
            child<ImeLineEdit>(window, "inputEdit")->setText(QString());
        }
        // A mark that the empty conversion has to remove, which shows that convert() really ran.
        child<QLabel>(window, "outputLabel")->setText(QStringLiteral("x"));
        window.convert();
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QString());
        QCOMPARE(buttons(), std::pair(true, true));
        // And disabled ones stay disabled.
        QTest::mouseClick(child<QToolButton>(window, "clearButton"), Qt::LeftButton);
        window.convert();
        QCOMPARE(buttons(), std::pair(false, false));

        // Editing withdraws a finished conversion, but not during playback.
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
        window.convert();
        {
            // The block ends the virtual playback before the edit further down, which has to count
            // as one made outside playback.
            test::VirtualPlayback playback(window);
            QString labelAfterEdit;
            playback.onWait = [&](int) {
                // The hook may be called many times during one play(). It edits on the first call,
                // finds the label still filled and then does nothing more. Had the edit emptied
                // the label, labelAfterEdit would stay empty and the check after play() would
                // fail.
                if (!labelAfterEdit.isEmpty())
                    return;
                child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("OS"));
                labelAfterEdit = child<QLabel>(window, "outputLabel")->text();
            };
            window.play();
            QVERIFY(!labelAfterEdit.isEmpty());
        }
        // The field now holds OS, but the label and buttons still belong to the SOS that was
        // played.
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), kSosMorse);
        QCOMPARE(buttons(), std::pair(true, true));
        // The same kind of edit after playback does withdraw the result: label empty, both buttons
        // disabled.
        QTest::keyClicks(child<ImeLineEdit>(window, "inputEdit"), QStringLiteral("X"));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QString());
        QCOMPARE(buttons(), std::pair(false, false));
    }

    // Turning real time on empties the output and disables clear, convert, play and the Morse to
    // text box. Turning it off enables clear, convert and the box again.
    void realTimeModeSwitch() {
        Session session;
        MainWindow& window = session.mainWindow();
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
        window.convert();
        QTest::mouseClick(child<QCheckBox>(window, "realTimeCheck"), Qt::LeftButton);
        QVERIFY(!child<QCheckBox>(window, "morseToTextCheck")->isEnabled());
        QVERIFY(!child<QToolButton>(window, "clearButton")->isEnabled());
        QVERIFY(!child<QToolButton>(window, "convertButton")->isEnabled());
        QVERIFY(!child<QToolButton>(window, "playButton")->isEnabled());
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QString());
        // Enter still converts; the empty field empties the label.
        child<QLabel>(window, "outputLabel")->setText(QStringLiteral("old"));
        pressEnter(window);
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QString());
        QTest::mouseClick(child<QCheckBox>(window, "realTimeCheck"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>(window, "morseToTextCheck")->isEnabled());
        QVERIFY(child<QToolButton>(window, "clearButton")->isEnabled());
        QVERIFY(child<QToolButton>(window, "convertButton")->isEnabled());
    }

    void copyPutsTheOutputOnTheClipboard() {
        Session session;
        MainWindow& window = session.mainWindow();
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
        window.convert();
        QTest::mouseClick(child<QToolButton>(window, "copyButton"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), kSosMorse);
        // After clear() there is no output, and copying must replace the SOS on the clipboard with
        // nothing rather than leave it there.
        window.clear();
        window.copyOutput();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void textIsUpperCasedAsTypedOrPasted() {
        Session session;
        MainWindow& window = session.mainWindow();
        // Two ways into the field are covered: ab comes by key events and xyzあ from the clipboard,
        // added at the cursor behind AB. あ has no upper case and stays.
        typeText(window, QStringLiteral("ab"));
        QGuiApplication::clipboard()->setText(QStringLiteral("xyzあ"));
        child<ImeLineEdit>(window, "inputEdit")->paste();
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->text(), QStringLiteral("ABXYZあ"));
    }

    void noTableSelectedWarns() {
        // false gives a folder without tables, so the list is empty and nothing can be selected.
        Session session(false);
        MainWindow& window = session.mainWindow();
        QCOMPARE(child<QListWidget>(window, "languageList")->count(), 0);
        // Written by hand so that a conversion that gives up can be seen to leave the label alone.
        child<QLabel>(window, "outputLabel")->setText(QStringLiteral("kept"));
        pressEnter(window);
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>({{"変換に使用するファイルが指定されていません！",
                                                "Telvane", MessageIcon::Warning}}));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral("kept"));
    }

    void aTableThatCannotBeOpenedKeepsTheOutput() {
        Session session(false);
        // A directory with a table's name is listed like a table but cannot be opened as a file,
        // whatever rights the test runs with.
        std::filesystem::create_directory(session.dir.path() / "BROKEN.CWD");
        AppWindows again;
        MainWindow& window = again.mainWindow();
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("S"));
        child<QLabel>(window, "outputLabel")->setText(QStringLiteral("kept"));
        window.convert();
        // The recorder belongs to the session but also receives messages from the second set of
        // windows. The caption is CWDataBase here, where the other warnings have Telvane.
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ファイル読込エラー\nBROKEN.CWD を開けませんでした（Is a directory）。",
                       "CWDataBase", MessageIcon::Warning}}));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral("kept"));
        QVERIFY(!again.codeTable().isOpen());
    }

    void theTableNameIsResolvedWhenUsed() {
        Session session;
        MainWindow& window = session.mainWindow();
        test::TempDir other;
        // Another ENGLISH.CWD in which S is a single dash.
        test::writeTable(other.file("ENGLISH.CWD"), 0, 0, {{"S", 0xB0000000}});
        // The windows were started in the session's folder. The name ENGLISH.CWD is looked up in
        // the current directory when convert() runs, so the table in the other folder is the one
        // read.
        QDir::setCurrent(QString::fromStdString(other.path().string()));
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("S"));
        window.convert();
        // The table is closed and the directory set back before the comparison. A failed QCOMPARE
        // returns at once, and the process would otherwise be left standing in a folder that is
        // removed with other.
        session.windows->codeTable().close();
        QDir::setCurrent(QString::fromStdString(session.dir.path().string()));
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" -"));
    }

    void helpShowsTheContentsOrNamesTheMissingFile() {
        Session session;
        MainWindow& window = session.mainWindow();
        // A folder that does not exist makes the button report the full path of the index page it
        // looked for.
        session.windows->help().setDirectory(QStringLiteral("/nonexistent/help"));
        QTest::mouseClick(child<QToolButton>(window, "helpButton"), Qt::LeftButton);
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ヘルプファイルが見つかりません：/nonexistent/help/index.html", "Telvane",
                       MessageIcon::Error}}));
        session.windows->help().setDirectory(QString()); // the installed document
        QTest::mouseClick(child<QToolButton>(window, "helpButton"), Qt::LeftButton);
        auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
        // A null browser ends the test here, before the next lines use it.
        QVERIFY(browser);
        QVERIFY(browser->isVisible());
        QVERIFY(browser->toPlainText().contains(QStringLiteral("目次")));
        browser->window()->close();
    }

    void helpOpensOverTheMainWindowAndWhollyOnTheScreen() {
        Session session;
        MainWindow& window = session.mainWindow();
        // The window is moved so that half of it hangs over the right edge. With right() at 1919
        // and a width of 438, x is 1919 - 219 = 1700 and the window would reach to 2137.
        const QRect screen = window.screen()->availableGeometry();
        // Near the right edge, where a window centred over it would stick out.
        window.move(screen.right() - window.width() / 2, screen.top() + 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QToolButton>(window, "helpButton"), Qt::LeftButton);
        auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
        QVERIFY(browser);
        QWidget* help = browser->window();
        // Help is a window of its own and not a part of the main window. frameGeometry() includes
        // title bar and borders, so these have to fit on the screen as well.
        QVERIFY(help != &window);
        QVERIFY(screen.contains(help->frameGeometry()));
        QVERIFY(help->frameGeometry().intersects(window.frameGeometry()));
        help->close();
    }

    void qtDialogsSpeakJapanese() {
        QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
                 "Qt's Japanese translations (Debian package qt6-translations-l10n)");
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        QFileDialog dialog;
        // A native dialog would have no Qt label inside to look at.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QVERIFY(!lookIn->text().contains(QStringLiteral("Look in")));
    }

    void toolButtonsOpenTheOtherWindows() {
        Session session;
        MainWindow& window = session.mainWindow();
        QStringList opened;
        // Stands in for running a dialog: it notes the title and returns at once with 0, the value
        // of a rejected dialog. Without it each click would wait for a user.
        const ModalRunner previous = setModalRunner([&](QDialog& dialog) {
            opened << dialog.windowTitle();
            // Each opening runs a new dialog over the main window.
            if (dialog.parentWidget() != &window)
                opened << QStringLiteral("(not over the main window)");
            return 0;
        });
        QTest::mouseClick(child<QToolButton>(window, "soundOptionsButton"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(window, "tableEditorButton"), Qt::LeftButton);
        window.openRecorder();
        // Set back before the first comparison, because the lambda refers to local variables that
        // are gone once the function returns.
        setModalRunner(previous);
        QCOMPARE(opened, QStringList({"サウンドオプション", "CW DataBase", "録音"}));
        // No event loop runs between the clicks and this point, so deletions that were put off are
        // carried out here. Only then can the search below show that no dialog is left under the
        // main window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(window.findChildren<QDialog*>().isEmpty(),
                 "each dialog is released after its run");

        // Receiving opens two windows at once, and they stay open beside the main window instead
        // of running as dialogs.
        QTest::mouseClick(child<QToolButton>(window, "receiveButton"), Qt::LeftButton);
        QVERIFY(session.receive().isVisible());
        QVERIFY(session.decode().isVisible());
        QCOMPARE(session.receive().windowTitle(), QStringLiteral("CW受信(データ取得中)"));
        QCOMPARE(session.decode().windowTitle(), QStringLiteral("受信データ解読"));
    }

    void layoutFollowsTheDesign() {
        Session session;
        MainWindow& window = session.mainWindow();
        // Taller than designed, with room for three lines of output.
        QCOMPARE(window.size(), QSize(438, 214));
        // The output area and the input field end at the same right edge: 24 + 393 = 240 + 177 =
        // 417. Vertically 146 + 60 = 206 leaves 8 pixels below in the height of 214.
        QCOMPARE(child<QScrollArea>(window, "outputArea")->geometry(), QRect(24, 146, 393, 60));
        QCOMPARE(child<QScrollArea>(window, "outputArea")->widget(),
                 child<QLabel>(window, "outputLabel"));
        QVERIFY(child<QLabel>(window, "outputLabel")->wordWrap());
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->geometry(), QRect(240, 98, 177, 24));
        QCOMPARE(child<QListWidget>(window, "languageList")->geometry(), QRect(24, 56, 121, 81));
        QCOMPARE(child<QToolButton>(window, "playButton")->toolTip(),
                 QStringLiteral("モールス再生"));
        QCOMPARE(child<QToolButton>(window, "playButton")->x() -
                     child<QToolButton>(window, "convertButton")->x(),
                 23);
        // The tool buttons stand 23 pixels apart, so help is eight places to the right of clear.
        QCOMPARE(child<QToolButton>(window, "helpButton")->x() -
                     child<QToolButton>(window, "clearButton")->x(),
                 8 * 23);
        // font() gives the family that was asked for, while QFontInfo gives the one really used.
        // The second check therefore depends on the font substitutions registered in main and on
        // the font being installed.
        QCOMPARE(child<ImeLineEdit>(window, "inputEdit")->font().family(),
                 QString::fromUtf8(kFixedFace));
        QCOMPARE(QFontInfo(child<QLabel>(window, "inputLabel")->font()).family(),
                 QStringLiteral("IPAPGothic"));
    }

    void fixedSizeWindowsOfferNoMaximise() {
        Session session;
        // Both dialogs are given this one object. It is declared before them and so outlives them.
        CaptureOwner capture;
        SoundOptionsDialog options(session.settings(), capture);
        RecorderDialog recorder(session.settings(), capture);
        // The list's type is spelled out because the two pointers have different types and no
        // common one would be deduced.
        for (const QWidget* window : std::initializer_list<const QWidget*>{&options, &recorder}) {
            QVERIFY2(!(window->windowFlags() & Qt::WindowMaximizeButtonHint),
                     qPrintable(window->windowTitle()));
            // Equal minimum and maximum sizes are what makes a window's size fixed.
            QCOMPARE(window->minimumSize(), window->maximumSize());
        }
    }

    void settingsSurviveARestart() {
        Session session;
        // The starting value is checked first, so that the 9 read after the restart can only come
        // from the saved file.
        QCOMPARE(session.settings().playLevel, 5);
        session.settings().playLevel = 9;
        session.settings().framePlayback = true;
        session.settings().squelchLevel = 33;
        session.settings().useKeyer = true;
        // Closing the main window writes the settings, so it has to come before the windows are
        // replaced.
        QVERIFY(session.mainWindow().close());
        session.windows.emplace(); // the next start
        QCOMPARE(session.settings().playLevel, 9);
        QVERIFY(session.settings().framePlayback);
        QCOMPARE(session.settings().squelchLevel, 33);
        QVERIFY(session.settings().useKeyer);
        QCOMPARE(QString::fromStdString(session.settings().path()),
                 QString::fromStdString(session.dir.file("TLV.INI")));
        QVERIFY(session.recorder.messages.empty());
    }

    void settingsThatCannotBeWrittenAreReportedAndTheWindowStillCloses() {
        Session session;
        // The start folder goes away while the program runs.
        const std::filesystem::path gone = session.dir.path() / "gone";
        std::filesystem::create_directory(gone);
        // The windows take the path of their settings file from the directory that is current when
        // they are built. It is set back before the folder is removed, and the message has to name
        // the first folder all the same.
        QDir::setCurrent(QString::fromStdString(gone.string()));
        AppWindows windows;
        QDir::setCurrent(QString::fromStdString(session.dir.path().string()));
        std::filesystem::remove_all(gone);
        // close() must return true although saving fails. A window that refused to close could not
        // be left at all while its folder is missing.
        QVERIFY(windows.mainWindow().close());
        const std::string path = (gone / "TLV.INI").string();
        QCOMPARE(session.recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"設定を保存できませんでした：" + path, "Telvane", MessageIcon::Error}}));
    }

    void anErrorEscapingAHandlerIsReportedAndTheProgramGoesOn() {
        // No windows are needed here, so the recorder stands alone without a session.
        MessageRecorder recorder;
        // Throws out of an event handler, which Qt does not let pass through its event loop. The
        // exception has to be caught on the way back to sendEvent, which then returns false, and
        // its text becomes the message.
        struct Thrower : QObject {
            bool event(QEvent*) override { throw TableStreamError("ストリーム読み込みエラー"); }
        } thrower;
        QEvent event(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        QCOMPARE(recorder.messages,
                 std::vector<RecordedMessage>(
                     {{"ストリーム読み込みエラー", "Telvane", MessageIcon::Error}}));
    }
};

int main(int argc, char** argv) {
    // The application's own class is created here instead of the plain one that QTEST_MAIN would
    // make, as the test of an escaping error needs its event handling. Fonts are registered before
    // any window is built. The return value is the number of failures, so 0 means success.
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
