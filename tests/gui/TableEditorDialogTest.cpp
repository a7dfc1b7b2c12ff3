/*
 * Drives the code table editor through its fields, buttons, grid and menus, and checks what it
 * shows, warns about, asks and writes to disk. Editor puts recorders for message boxes and file
 * dialogs in place before the dialog, so a test runs without a person answering. A file dialog's
 * answer has to be queued before the action that opens it, because the question is asked and
 * answered inside that call. Most checks compare the grid as text, one string per row, where "||"
 * is the empty placeholder row. The last two tests go through the main window instead, to see a
 * saved table used after a restart and a fresh editor at each opening.
 */
#include "gui/TableEditorDialog.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/ModalRunner.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowSession.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <deque>

using namespace telvane;
using telvane::test::child;
using telvane::test::RecordedMessage;

namespace {

// Answers the file dialogs in turn: a name, or none for a cancel.
class DialogAnswers {
public:
    // Installs itself as the file dialog runner and keeps the one that was there. The lambda holds
    // this object's address, so the object must stay where it was built. previous_ is declared
    // last, so both containers exist before the runner can be called.
    DialogAnswers()
        : previous_(setFileDialogRunner([this](QWidget*, const FileDialogRequest& request) {
              // The request is noted before the answer is looked up, so a cancelled dialog counts
              // too and requests[1] is the second dialog opened.
              requests.push_back(request);
              // With the queue used up the answer stays empty, which the dialog takes as a cancel.
              // A test that queues too few names therefore sees a cancel, not an error.
              std::optional<QString> answer;
              if (!answers.empty()) {
                  answer = answers.front();
                  answers.pop_front();
              }
              return answer;
          })) {}
    // Puts the earlier runner back before the members go, so no later dialog calls into a dead
    // object. Nested instances have to end in reverse order for this to hold.
    ~DialogAnswers() { setFileDialogRunner(previous_); }
    std::deque<std::optional<QString>> answers;
    std::vector<FileDialogRequest> requests;

private:
    FileDialogRunner previous_;
};

// The warning expected from a refused entry or sign. The failure to read a file has another
// caption and is spelled out in its own test.
RecordedMessage warning(const char* text) {
    return {text, "CW DataBase", MessageIcon::Warning};
}

} // namespace

// Each test builds its own Editor or session, so no table content carries over from one to the
// next. A failing QCOMPARE or QVERIFY returns from the test at once; what must be undone even then
// belongs in a destructor.
class TableEditorDialogTest : public QObject {
    Q_OBJECT

    struct Editor {
        // Shown at once because the tests check visibility and focus and send mouse events to the
        // widgets.
        Editor() { dialog.show(); }
        // The order of the members matters: the recorders and the code table come before the
        // dialog, so they are ready when it is built and outlive it. The dialog is given the code
        // table itself to work with.
        test::MessageRecorder recorder;
        DialogAnswers dialogs;
        CodeTable codeTable;
        TableEditorDialog dialog{codeTable};

        // Registers an entry as a user would, through the fields and the button, so the dialog's
        // own checks run. A refusal is not reported here; it shows in recorder.messages and in
        // unchanged rows.
        void add(const QString& character, const QString& code) {
            child<ImeLineEdit>(dialog, "characterEdit")->setText(character);
            child<ImeLineEdit>(dialog, "codeEdit")->setText(code);
            QTest::mouseClick(child<QPushButton>(dialog, "registerButton"), Qt::LeftButton);
        }
        // Gives the grid as one string per row, the three cells joined by a bar, such as "1|A|･-".
        // Each cell must hold an item, since the pointer is used unchecked.
        QStringList rows() const {
            QStringList rows;
            for (int r = 0; r < child<QTableWidget>(dialog, "entryGrid")->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 3; ++c)
                    cells << child<QTableWidget>(dialog, "entryGrid")->item(r, c)->text();
                rows << cells.join(QLatin1Char('|'));
            }
            return rows;
        }
        // Counted from 1 like the Rec# column. Qt reports -1 when no row is current, which becomes
        // 0 here.
        int currentRow() const {
            return child<QTableWidget>(dialog, "entryGrid")->currentRow() + 1;
        }
        // A press on a data row (counted from 1), the header, or below the rows.
        void press(int row, Qt::MouseButton button = Qt::LeftButton) {
            QTableWidget* grid = child<QTableWidget>(dialog, "entryGrid");
            if (row == 0) {
                // The header is a widget of its own, so the press goes to its viewport; a press at
                // the grid's viewport would land on a data row.
                QHeaderView* header = grid->horizontalHeader();
                QTest::mousePress(header->viewport(), button, {}, QPoint(40, 8));
            } else if (row > 0) {
                // Row 1 is model row 0, hence the subtraction. visualRect is in viewport
                // coordinates, which is why the viewport receives the event.
                QTest::mousePress(grid->viewport(), button, {},
                                  grid->visualRect(grid->model()->index(row - 1, 1)).center());
            } else {
                // Three pixels above the lower edge lies below the rows only while the table is
                // short enough to leave space there, as with the one or two rows used here.
                QTest::mousePress(grid->viewport(), button, {},
                                  QPoint(40, grid->viewport()->height() - 3));
            }
        }
        // Calls the slot that prepares the row menu without opening the menu. True needs both
        // actions enabled, so false does not tell which of them is off.
        bool popupEnabled() {
            dialog.onRowMenuShown();
            return child<QAction>(dialog, "editAction")->isEnabled() &&
                   child<QAction>(dialog, "deleteAction")->isEnabled();
        }
    };

private slots:
    void aFreshWindowShowsTheHeaderAndThePlaceholder() {
        Editor editor;
        QCOMPARE(editor.dialog.windowTitle(), QStringLiteral("CW DataBase"));
        QCOMPARE(editor.dialog.size(), QSize(451, 257));
        // An empty table still has one row, and its blank number tells it from a registered entry.
        QCOMPARE(editor.rows(), QStringList{"||"});
        QCOMPARE(child<QTableWidget>(editor.dialog, "entryGrid")->horizontalHeaderItem(0)->text(),
                 QStringLiteral("Rec#"));
        QCOMPARE(child<QTableWidget>(editor.dialog, "entryGrid")->horizontalHeaderItem(2)->text(),
                 QStringLiteral("符号"));
        QCOMPARE(child<QTableWidget>(editor.dialog, "entryGrid")->columnWidth(1), 73);
        QVERIFY(!editor.popupEnabled());
        // The grid grows with the window.
        editor.dialog.resize(551, 357);
        // The window grew by 100 pixels each way from 451 by 257. The grid takes up that growth,
        // and the close button moves right by the same 100 to keep its distance from the edge.
        QCOMPARE(child<QTableWidget>(editor.dialog, "entryGrid")->size(), QSize(349, 341));
        QCOMPARE(child<QPushButton>(editor.dialog, "closeButton")->x(), 388 + 100);
    }

    void registerFillsThePlaceholderThenAddsRows() {
        Editor editor;
        editor.add("A", "･-");
        // The first entry takes over the placeholder row and gives it number 1; from the second
        // on, rows are added at the end and become current.
        QCOMPARE(editor.rows(), QStringList{"1|A|･-"});
        QCOMPARE(editor.currentRow(), 1);
        // The focus goes back to the character field, ready for the next entry.
        QCOMPARE(editor.dialog.focusWidget(), child<ImeLineEdit>(editor.dialog, "characterEdit"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(),
                 QStringLiteral("A")); // fields keep their text
        editor.add("B", "-･･･");
        QCOMPARE(editor.rows(), (QStringList{"1|A|･-", "2|B|-･･･"}));
        QCOMPARE(editor.currentRow(), 2);
        editor.add("a", "･-･"); // lower case is another character
        QCOMPARE(editor.rows().size(), 3);
        QVERIFY(editor.recorder.messages.empty());
    }

    void registerRefusals_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("row"); // the current row afterwards, 0: unchanged
        QTest::addColumn<QString>("focus");
        QTest::addRow("empty character")
            << ""
            << "-"
            << "入力値が不正です！\n文字が入力されていません。" << 0 << "characterEdit";
        QTest::addRow("empty code")
            << "X"
            << ""
            << "入力値が不正です！\n符号が入力されていません。" << 0 << "codeEdit";
        // Row 2 holds the code and row 3 the character: row 2 is tested first.
        QTest::addRow("code before character of a later row")
            << "C"
            << "-･･･"
            << "登録する符号が既に登録されてます！" << 2 << "";
        // No row has the code "--", so the character alone clashes, with row 1.
        QTest::addRow("character") << "A"
                                   << "--"
                                   << "登録する文字が既に登録されてます！" << 1 << "";
        // Only dots and dashes are a code: nothing else is stored as an empty one.
        QTest::addRow("letters as the code")
            << "%"
            << "abc"
            << "入力値が不正です！\n符号に「a」は使えません。符号は短点「･」と長点「-」で書きます。"
            << 0 << "codeEdit";
        // The message names the first symbol that is neither dot nor dash: here x, although a
        // valid dot comes before it, and a for "abc" above.
        QTest::addRow("a letter among the symbols")
            << "%"
            << "･x-"
            << "入力値が不正です！\n符号に「x」は使えません。符号は短点「･」と長点「-」で書きます。"
            << 0 << "codeEdit";
        QTest::addRow("a kanji among the symbols") << "%"
                                                   << "･漢"
                                                   << "入力値が不正です！\n符号に「漢」は使えません"
                                                      "。符号は短点「･」と長点「-」で書きます。"
                                                   << 0 << "codeEdit";
    }
    void registerRefusals() {
        QFETCH(QString, character);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, row);
        QFETCH(QString, focus);
        Editor editor;
        editor.add("A", "･-");
        editor.add("B", "-･･･");
        editor.add("C", "-･-･");
        editor.add("D", "-･･");
        // Taken after four accepted entries. The single message compared below also shows that
        // none of those four was refused.
        const QStringList before = editor.rows();
        editor.add(character, code);
        QCOMPARE(editor.recorder.messages,
                 std::vector<RecordedMessage>({warning(message.toUtf8().constData())}));
        QCOMPARE(editor.rows(), before);
        // Registering D left row 4 current, and a refused empty or misspelled input keeps it. A
        // duplicate makes the clashing row current instead, so the user sees what is in the way.
        QCOMPARE(editor.currentRow(), row ? row : 4);
        // The duplicate cases leave the focus column empty, and the focus is then not compared.
        if (!focus.isEmpty())
            QCOMPARE(editor.dialog.focusWidget()->objectName(), focus);
    }

    // A code has at most eight symbols: the field refuses a ninth typed one
    // and says why, where the user looks, and the sign fields do the same.
    void aNinthSymbolIsRefusedWithAReason() {
        Editor editor;
        QVERIFY(QTest::qWaitForWindowExposed(&editor.dialog));
        for (ImeLineEdit* field : {child<ImeLineEdit>(editor.dialog, "codeEdit"),
                                   child<ImeLineEdit>(editor.dialog, "startSignEdit"),
                                   child<ImeLineEdit>(editor.dialog, "endSignEdit")}) {
            field->setFocus();
            // Typed with ASCII keys: the field turns each full stop into the half-width dot and
            // keeps the hyphens. Three dots and five dashes fill the eight places exactly.
            QTest::keyClicks(field, QStringLiteral("...-----"));
            QCOMPARE(field->text(), QStringLiteral("･･･-----"));
            QVERIFY(child<QLabel>(editor.dialog, "inputHint")->text().isEmpty());
            QTest::keyClicks(field, QStringLiteral("."));
            QCOMPARE(field->text(), QStringLiteral("･･･-----")); // refused
            QCOMPARE(child<QLabel>(editor.dialog, "inputHint")->text(),
                     QStringLiteral("符号は8つまでです。"));
            QVERIFY(child<QLabel>(editor.dialog, "inputHint")->isVisible());
            QVERIFY(child<QLabel>(editor.dialog, "inputHint")->width() >= 150);
            // The hint must not cover the close button, or be covered by it, while it is shown.
            QVERIFY(!child<QLabel>(editor.dialog, "inputHint")
                         ->geometry()
                         .intersects(child<QPushButton>(editor.dialog, "closeButton")->geometry()));
            // Room again: the note goes.
            QTest::keyClick(field, Qt::Key_Backspace);
            // Seven symbols are left after the backspace. The next field in the loop relies on the
            // hint being empty again.
            QVERIFY(child<QLabel>(editor.dialog, "inputHint")->text().isEmpty());
        }
        child<ImeLineEdit>(editor.dialog, "characterEdit")->setFocus();
        // Two half-width letters fill the character field, so the C typed next is refused with a
        // hint of its own wording.
        QTest::keyClicks(child<ImeLineEdit>(editor.dialog, "characterEdit"), QStringLiteral("AB"));
        QTest::keyClicks(child<ImeLineEdit>(editor.dialog, "characterEdit"), QStringLiteral("C"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("AB"));
        QCOMPARE(child<QLabel>(editor.dialog, "inputHint")->text(),
                 QStringLiteral("文字は全角1文字か半角2文字までです。"));
        QVERIFY(editor.recorder.messages.empty()); // no box for a keystroke
        // The window's own close button says what it does.
        QCOMPARE(child<QPushButton>(editor.dialog, "closeButton")->text(),
                 QStringLiteral("閉じる"));
    }

    void deleteRenumbersAndLeavesThePlaceholder() {
        Editor editor;
        // The codes are one to four dashes for A to D, so no entry is refused as a duplicate, and
        // the length of a code tells which entry a renumbered row holds.
        for (const char* c : {"A", "B", "C", "D"})
            editor.add(c, QString(QLatin1Char('-')).repeated(c[0] - 'A' + 1));
        editor.press(2);
        QCOMPARE(editor.currentRow(), 2);
        QTest::mouseClick(child<QPushButton>(editor.dialog, "deleteButton"), Qt::LeftButton);
        // C moves up from 3 to 2 and D from 4 to 3, each keeping its own code: the numbers follow
        // the position, not the entry.
        QCOMPARE(editor.rows(), (QStringList{"1|A|-", "2|C|---", "3|D|----"}));
        editor.press(3);
        editor.dialog.deleteEntry(); // the last row
        QCOMPARE(editor.rows(), (QStringList{"1|A|-", "2|C|---"}));
        // No row is pressed between these calls, so each deletion has to leave a current row for
        // the next one. Deleting the last entry brings the placeholder back.
        editor.dialog.deleteEntry();
        editor.dialog.deleteEntry();
        QCOMPARE(editor.rows(), QStringList{"||"});
        QVERIFY(!editor.popupEnabled());
        QVERIFY(editor.recorder.messages.empty());
    }

    void modifyOnThePlaceholderWritesNoNumber() {
        Editor editor;
        child<ImeLineEdit>(editor.dialog, "characterEdit")->setText("X");
        child<ImeLineEdit>(editor.dialog, "codeEdit")->setText("-");
        QTest::mouseClick(child<QPushButton>(editor.dialog, "modifyButton"), Qt::LeftButton);
        // Modify writes the character and the code but not the number. As the number is still
        // blank the row keeps counting as the placeholder: the menu stays disabled, and
        // registering Y overwrites X and gets number 1.
        QCOMPARE(editor.rows(), QStringList{"|X|-"});
        QVERIFY(!editor.popupEnabled()); // still empty
        editor.add("Y", "--");
        QCOMPARE(editor.rows(), QStringList{"1|Y|--"});
    }

    void editCopiesTheCurrentRowIntoTheFields() {
        Editor editor;
        editor.add("A", "･-");
        editor.add("B", "-･･･");
        editor.press(1);
        QTableWidget* grid = child<QTableWidget>(editor.dialog, "entryGrid");
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(0, 1)).center());
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("A"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "codeEdit")->text(), QStringLiteral("･-"));
        // A double click on the header copies the current row, not the header.
        editor.press(2);
        QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
        // Row 2 was made current first, so B is the expected text; taking the header for the first
        // row would have given A.
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("B"));
    }

    void aClickOnARowFillsCharacterAndCode() {
        Editor editor;
        editor.add("A", "･-");
        editor.add("B", "-･･･");
        // The fields still hold B from the last registration. They are cleared so that what
        // appears next can come from the press alone.
        child<ImeLineEdit>(editor.dialog, "characterEdit")->clear();
        child<ImeLineEdit>(editor.dialog, "codeEdit")->clear();
        editor.press(1);
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("A"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "codeEdit")->text(), QStringLiteral("･-"));
        // Ready for 修正: only the code is typed again.
        child<ImeLineEdit>(editor.dialog, "codeEdit")->setText(QStringLiteral("･--"));
        // Row 1 already holds A, so modify must accept the character its own row has and not treat
        // it as a duplicate. The number and the other row stay as they were.
        QTest::mouseClick(child<QPushButton>(editor.dialog, "modifyButton"), Qt::LeftButton);
        QCOMPARE(editor.rows(), (QStringList{"1|A|･--", "2|B|-･･･"}));
        editor.press(-1); // below the rows: the fields stay
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("A"));
    }

    void closingWithUnsavedChangesAsks_data() {
        QTest::addColumn<QString>("change"); // entry, sign, none, saved
        QTest::addColumn<int>("answer");     // 0 保存, 1 破棄, 2 キャンセル
        QTest::addColumn<bool>("byCloseBox");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        QTest::addRow("entry, save") << "entry" << 0 << false << true << true << true;
        QTest::addRow("entry, discard") << "entry" << 1 << false << true << true << false;
        QTest::addRow("entry, cancel") << "entry" << 2 << false << true << false << false;
        QTest::addRow("sign, close box, cancel") << "sign" << 2 << true << true << false << false;
        QTest::addRow("sign, close box, discard") << "sign" << 1 << true << true << true << false;
        // The answer is cancel, although no question is expected: if one came up after all, the
        // window would stay open and the closed check would fail.
        QTest::addRow("nothing changed") << "none" << 2 << false << false << true << false;
        // Written is true here because the test itself saves before closing, not because closing
        // writes the file.
        QTest::addRow("saved already") << "saved" << 2 << true << false << true << true;
    }
    void closingWithUnsavedChangesAsks() {
        QFETCH(QString, change);
        QFETCH(int, answer);
        QFETCH(bool, byCloseBox);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        test::TempDir dir;
        const QString path = QString::fromStdString(dir.file("KEPT.CWD"));
        Editor editor;
        if (change == QLatin1String("entry") || change == QLatin1String("saved"))
            editor.add("A", "･-");
        if (change == QLatin1String("sign"))
            child<ImeLineEdit>(editor.dialog, "startSignEdit")->setText(QStringLiteral("-･-･-"));
        if (change == QLatin1String("saved")) {
            editor.dialogs.answers = {path};
            QVERIFY(editor.dialog.save());
        }
        // The earlier save reported its success and used up its file name, so the messages, the
        // answer and the name are set afresh for the close that is under test.
        editor.recorder.messages.clear();
        editor.recorder.questionAnswers = {answer};
        // Queued for every row, also those that must not save: a save that should not happen would
        // then create the file and show up in the check of written.
        editor.dialogs.answers = {path};
        // The window's own close box and the button in the dialog are separate ways out, and both
        // must ask before changes are lost.
        if (byCloseBox)
            editor.dialog.close();
        else
            QTest::mouseClick(child<QPushButton>(editor.dialog, "closeButton"), Qt::LeftButton);
        QCOMPARE(editor.recorder.questions, asked ? std::vector<std::string>{"変更を保存しますか？"}
                                                  : std::vector<std::string>{});
        QCOMPARE(editor.dialog.isVisible(), !closed);
        QCOMPARE(QFile::exists(path), written);
        if (written && change == QLatin1String("entry")) {
            editor.dialog.load();
            QCOMPARE(editor.rows(), QStringList{"1|A|･-"});
        }
    }

    void aBrokenSignIsRefusedBeforeTheSave() {
        test::TempDir dir;
        Editor editor;
        editor.add("A", "･-");
        // Letters put in this way stay in the field, so the sign is checked at the save. The
        // message names the field first and then e, the first symbol that is not allowed.
        child<ImeLineEdit>(editor.dialog, "endSignEdit")->setText(QStringLiteral("end"));
        editor.dialogs.answers = {QString::fromStdString(dir.file("X.CWD"))};
        QVERIFY(!editor.dialog.save());
        QCOMPARE(editor.recorder.messages, std::vector<RecordedMessage>({warning(
                                               "入力値が不正です！\n本文終了符号：符号に「e」は使え"
                                               "ません。符号は短点「･」と長点「-」で書きます。")}));
        QCOMPARE(editor.dialog.focusWidget(), child<ImeLineEdit>(editor.dialog, "endSignEdit"));
        QVERIFY(!QFile::exists(QString::fromStdString(dir.file("X.CWD"))));
        // A refused save must not mark the table as saved, or closing would drop the entry without
        // asking.
        QVERIFY(editor.dialog.hasUnsavedChanges());
    }

    void popupItemsFollowThePressedRow() {
        Editor editor;
        editor.add("A", "･-");
        editor.add("B", "-･･･");
        struct Case {
            int row;
            bool enabled;
        };
        // The order matters: the last case leaves row 1 current, and the deletion after the loop
        // then removes A. The header and the empty space still open the menu, with both actions
        // disabled.
        for (const Case c : {Case{0, false}, Case{-1, false}, Case{2, true}, Case{1, true}}) {
            editor.press(c.row, Qt::RightButton);
            QCOMPARE(child<QMenu>(editor.dialog, "rowMenu")->isVisible(), true);
            QCOMPARE(child<QAction>(editor.dialog, "editAction")->isEnabled(), c.enabled);
            QCOMPARE(child<QAction>(editor.dialog, "deleteAction")->isEnabled(), c.enabled);
            child<QMenu>(editor.dialog, "rowMenu")->hide();
        }
        QCOMPARE(editor.currentRow(), 1); // the right click chose the row
        child<QAction>(editor.dialog, "deleteAction")->trigger();
        QCOMPARE(editor.rows(), QStringList{"1|B|-･･･"});
    }

    void fieldsHoldAtMostTheirBytes() {
        Editor editor;
        // The character field holds two bytes of CP932: two half-width letters or one full-width
        // character.
        QTest::keyClicks(child<ImeLineEdit>(editor.dialog, "characterEdit"), "ABC");
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("AB"));
        child<ImeLineEdit>(editor.dialog, "characterEdit")->clear();
        child<ImeLineEdit>(editor.dialog, "characterEdit")
            ->insert(QStringLiteral("アイ")); // two double-byte characters
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("ア"));
        child<ImeLineEdit>(editor.dialog, "characterEdit")->clear();
        // One byte and two bytes make three. The second character is dropped whole, as half of it
        // would not be a character.
        child<ImeLineEdit>(editor.dialog, "characterEdit")->insert(QStringLiteral("Aア"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(), QStringLiteral("A"));
        // Ten symbols are typed and the first eight stay.
        QTest::keyClicks(child<ImeLineEdit>(editor.dialog, "codeEdit"), "..--..--.-");
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "codeEdit")->text(), QStringLiteral("･･--･･--"));
    }

    void saveAndLoad_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        // The extension is added to a bare name; a name with an extension, even another one, is
        // kept as given.
        QTest::addRow("no extension") << "abc"
                                      << "abc.CWD";
        QTest::addRow("own extension") << "abc.txt"
                                       << "abc.txt";
    }
    void saveAndLoad() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        test::TempDir dir;
        const QString folder = QString::fromStdString(dir.path().string()) + "/";
        {
            // This editor ends with the block, so the second one starts with empty fields and can
            // get its content from the file alone.
            Editor editor;
            child<ImeLineEdit>(editor.dialog, "startSignEdit")->setText("-･-･-");
            child<ImeLineEdit>(editor.dialog, "endSignEdit")->setText("･-･-･");
            editor.add("S", "･･･");
            editor.add("ア", "--･--");
            // The first save gets the name and the second is cancelled, which is enough to see the
            // name it offers.
            editor.dialogs.answers = {folder + name, std::nullopt};
            QTest::mouseClick(child<QPushButton>(editor.dialog, "saveButton"), Qt::LeftButton);
            QCOMPARE(editor.recorder.messages,
                     std::vector<RecordedMessage>(
                         {{"保存完了", "CW DataBase", MessageIcon::Information}}));
            QCOMPARE(editor.dialogs.requests[0].filter, QStringLiteral("Telvane DataBase (*.CWD)"));
            QVERIFY(QFile::exists(folder + written));
            // Eight bytes a record: the start sign, the end sign and the two entries make 32.
            QCOMPARE(QFile(folder + written).size(), 4 * 8);
            // The completed name is offered at the next save.
            editor.dialog.save();
            QCOMPARE(editor.dialogs.requests[1].initialName, folder + written);
            // A cancelled save says nothing, so the count stays at the one message of the first
            // save.
            QCOMPARE(editor.recorder.messages.size(), 1u);
        }
        Editor editor;
        // The field cuts the text to its two bytes, "ke". Loading replaces the rows and the signs
        // but must leave the entry fields alone.
        child<ImeLineEdit>(editor.dialog, "characterEdit")->setText("keep");
        editor.dialogs.answers = {folder + written};
        QTest::mouseClick(child<QPushButton>(editor.dialog, "loadButton"), Qt::LeftButton);
        QCOMPARE(editor.rows(), (QStringList{"1|S|･･･", "2|ア|--･--"}));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "startSignEdit")->text(),
                 QStringLiteral("-･-･-"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "endSignEdit")->text(), QStringLiteral("･-･-･"));
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "characterEdit")->text(),
                 QStringLiteral("ke")); // fields unchanged (2 bytes)
        QVERIFY(editor.recorder.messages.empty());
    }

    void aFreshWindowSavesThreeRecordsAndLoadsBackOneEmptyRow() {
        test::TempDir dir;
        const QString path = QString::fromStdString(dir.file("EMPTY.CWD"));
        {
            Editor editor;
            editor.dialogs.answers = {path};
            editor.dialog.save();
            // The two signs and the placeholder row are written as three empty records of eight
            // zero bytes each.
            QCOMPARE(test::readBytes(path.toStdString()), std::vector<unsigned char>(24, 0));
        }
        Editor editor;
        editor.dialogs.answers = {path};
        editor.dialog.load();
        // On loading, the third record counts as an entry and gets number 1, although it is empty.
        // It is no longer the placeholder, so its menu is enabled.
        QCOMPARE(editor.rows(), QStringList{"1||"});
        editor.press(1, Qt::RightButton);
        QVERIFY(child<QAction>(editor.dialog, "editAction")->isEnabled());
        child<QMenu>(editor.dialog, "rowMenu")->hide();
    }

    void loadingShortFiles_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addRow("none") << 0 << "old"
                              << "old";
        QTest::addRow("one") << 1 << "-"
                             << "old";
        QTest::addRow("two") << 2 << "-"
                             << "--";
    }
    void loadingShortFiles() {
        QFETCH(int, records);
        QFETCH(QString, start);
        QFETCH(QString, end);
        test::TempDir dir;
        // The first record loads as the start sign "-", the second as the end sign "--". Cutting
        // the list to 0, 1 or 2 records shows that a sign missing from the file leaves its field
        // as it was.
        std::vector<test::RawRecord> raw{{"", 0xB0000000}, {"", 0xBB000000}};
        raw.resize(std::size_t(records));
        test::writeBytes(dir.file("S.CWD"), test::recordBytes(raw));
        Editor editor;
        editor.add("A", "-");
        child<ImeLineEdit>(editor.dialog, "startSignEdit")->setText("old");
        child<ImeLineEdit>(editor.dialog, "endSignEdit")->setText("old");
        editor.dialogs.answers = {QString::fromStdString(dir.file("S.CWD"))};
        editor.dialog.load();
        // The entry registered before is gone: even a file without entries replaces the rows.
        QCOMPARE(editor.rows(), QStringList{"||"});
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "startSignEdit")->text(), start);
        QCOMPARE(child<ImeLineEdit>(editor.dialog, "endSignEdit")->text(), end);
    }

    void fileFailuresKeepEverything() {
        test::TempDir dir;
        Editor editor;
        editor.add("A", "-");
        // The folder "missing" does not exist, so the file cannot be created. The three answers
        // below serve the save, the first load and the cancelled load in that order.
        const std::string unwritable = dir.file("missing/X.CWD");
        editor.dialogs.answers = {QString::fromStdString(unwritable),
                                  QString::fromStdString(dir.file("NONE.CWD")), std::nullopt};
        editor.dialog.save();
        editor.dialog.load();
        editor.dialog.load(); // cancelled
        // One message for each failure and none for the cancel.
        QCOMPARE(editor.recorder.messages.size(), std::size_t(2));
        // The save's failure names the file and the reason on a second line.
        const RecordedMessage& created = editor.recorder.messages[0];
        QVERIFY2(created.text.starts_with("ファイル作成エラー\n" + unwritable + "："),
                 created.text.c_str());
        QVERIFY(created.text.find("cannot create a file in") != std::string::npos);
        QCOMPARE(created.caption, std::string("CW DataBase"));
        // The caption of this warning has no space, so it is written out here instead of using
        // warning().
        QCOMPARE(editor.recorder.messages[1],
                 (RecordedMessage{"ファイル読込エラー\n" + dir.file("NONE.CWD") +
                                      " を開けませんでした（No such file or directory）。",
                                  "CWDataBase", MessageIcon::Warning}));
        QCOMPARE(editor.rows(), QStringList{"1|A|-"});
        QVERIFY(!editor.codeTable.isOpen());
    }

    void aTableBuiltHereConvertsAfterTheNextStart() {
        test::WindowSession session(false);
        {
            Editor editor;
            child<ImeLineEdit>(editor.dialog, "startSignEdit")->setText("-･-･-");
            child<ImeLineEdit>(editor.dialog, "endSignEdit")->setText("･-･-･");
            editor.add("S", "･･･");
            editor.add("O", "---");
            // The save completes the name to MINE.CWD; the main window later lists it without the
            // extension.
            editor.dialogs.answers = {QString::fromStdString(session.dir.file("MINE"))};
            editor.dialog.save();
        }
        QCOMPARE(child<QListWidget>(session.mainWindow(), "languageList")->count(),
                 0); // listed from the next start on
        // Builds the windows anew, as a new start of the program would. References to the earlier
        // windows are invalid after this, so the main window is fetched again below.
        session.windows.emplace();
        MainWindow& window = session.mainWindow();
        QCOMPARE(child<QListWidget>(window, "languageList")->item(0)->text(),
                 QStringLiteral("MINE"));
        child<ImeLineEdit>(window, "inputEdit")->setText("SOS");
        window.convert();
        // The code of each character is preceded by one space, the first included. The start and
        // end signs are not part of this text.
        QCOMPARE(child<QLabel>(window, "outputLabel")->text(), QStringLiteral(" ･･･ --- ･･･"));
    }

    void theToolButtonOpensAFreshEditorEachTime() {
        test::WindowSession session;
        QList<TableEditorDialog*> opened;
        QStringList numbers;
        // Takes the place of running the dialog: it works on the editor and returns 0, the value
        // of QDialog::Rejected, without waiting for a user. The pointers in opened are counted
        // later but not followed.
        setModalRunner([&](QDialog& dialog) -> int {
            auto* editor = qobject_cast<TableEditorDialog*>(&dialog);
            opened << editor;
            if (opened.size() == 1) {
                child<ImeLineEdit>(*editor, "characterEdit")->setText("A");
                child<ImeLineEdit>(*editor, "codeEdit")->setText("-");
                editor->registerEntry();
            }
            // The Rec# cell of the first row: "1" after the registration, blank for the
            // placeholder.
            numbers << child<QTableWidget>(*editor, "entryGrid")->item(0, 0)->text();
            return 0;
        });
        session.mainWindow().openTableEditor();
        session.mainWindow().openTableEditor();
        // The runner refers to local variables, so it is removed before the checks, which may
        // return early.
        setModalRunner(nullptr);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(numbers, (QStringList{"1", ""})); // the second opening starts empty
    }
};

// The application object has to exist before any widget, and the font substitutions are registered
// before the tests build their windows.
int main(int argc, char** argv) {
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    TableEditorDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TableEditorDialogTest.moc"
