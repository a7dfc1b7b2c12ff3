/*
 * Lets the user build a code table in a grid, fill it from a file and write it back. entries_
 * holds the data and the grid is a copy that showTable rebuilds, so commands change entries_ first
 * and redraw afterwards. Mouse presses go through eventFilter, which sets the current row that
 * editCurrentRow and the row menu work from. entries_ counts rows from 1 and the grid from 0, so
 * crossing between them shifts by one. markSaved records the state that hasUnsavedChanges compares
 * with, and reject asks before a difference is dropped.
 */
#include "gui/TableEditorDialog.h"

#include "core/codetable/CodeRecord.h"
#include "core/seams/Messages.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/WindowSetup.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

namespace telvane {

namespace {

constexpr char kCaption[] = "CW DataBase";
constexpr char kFilter[] = "Telvane DataBase (*.CWD)";
// The size that the fixed positions in createControls are laid out for. The grid ends at 8 + 241 =
// 249 and the sign fields at 345 + 98 = 443, which leaves a margin of 8 at the bottom and the
// right. resizeEvent measures growth from these two numbers, so change them together with the
// positions.
constexpr int kDesignWidth = 451;
constexpr int kDesignHeight = 257;

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TableEditorDialog::TableEditorDialog(CodeTable& codeTable, QWidget* parent)
    : QDialog(parent), codeTable_(codeTable) {
    setObjectName(QStringLiteral("tableEditorDialog"));
    setUpWindow(*this, QString::fromUtf8(kCaption), kDesignWidth, kDesignHeight, Border::Sizeable);
    createControls();
    showEmptyTable();
}

// Builds the controls once, at their design positions, and connects them. The pointers stay null
// until this has run, and the other methods use them unchecked, so the constructor calls it before
// showEmptyTable.
void TableEditorDialog::createControls() {
    entryGrid = new QTableWidget(0, 3, this);
    entryGrid->setObjectName(QStringLiteral("entryGrid"));
    entryGrid->setGeometry(8, 8, 249, 241);
    entryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    entryGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    entryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entryGrid->verticalHeader()->hide();
    entryGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    entryGrid->verticalHeader()->setDefaultSectionSize(16);
    entryGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    entryGrid->horizontalHeader()->setFixedHeight(16);
    entryGrid->horizontalHeader()->setHighlightSections(false);
    entryGrid->setColumnWidth(0, 32);
    entryGrid->setColumnWidth(1, 73);
    entryGrid->setColumnWidth(2, 120);
    // The grid raises no context menu of its own: eventFilter opens rowMenu on the right press,
    // after the row under the pointer has become current.
    entryGrid->setContextMenuPolicy(Qt::NoContextMenu);
    entryGrid->setAccessibleName(QStringLiteral("符号表"));
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter
    // sits on the viewports of both the rows and the header.
    entryGrid->viewport()->installEventFilter(this);
    entryGrid->horizontalHeader()->viewport()->installEventFilter(this);

    rowMenu = new QMenu(entryGrid);
    rowMenu->setObjectName(QStringLiteral("rowMenu"));
    editAction = rowMenu->addAction(QStringLiteral("編集(&E)"));
    editAction->setObjectName(QStringLiteral("editAction"));
    deleteAction = rowMenu->addAction(QStringLiteral("削除(&D)"));
    deleteAction->setObjectName(QStringLiteral("deleteAction"));
    // aboutToShow comes before the menu is drawn, so both actions are enabled or disabled afresh
    // at each opening.
    connect(rowMenu, &QMenu::aboutToShow, this, &TableEditorDialog::onRowMenuShown);
    connect(editAction, &QAction::triggered, this, &TableEditorDialog::editCurrentRow);
    connect(deleteAction, &QAction::triggered, this, &TableEditorDialog::deleteEntry);

    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(x, y, 80, 16);
        // The design x is kept with the widget because resizeEvent places it from there each time;
        // moving it from its present x would add up the shifts of successive resizes.
        l->setProperty("designX", x);
        rightColumn_ << l;
        return l;
    };
    // Each field is named by its label, for a screen reader too.
    auto named = [](QLabel* label, ImeLineEdit* edit) {
        label->setBuddy(edit);
        edit->setAccessibleName(label->text());
        return edit;
    };
    // maxBytes counts bytes of the CP932 text, not characters: a limit of 2 holds one full-width
    // character or two half-width ones.
    auto field = [this](const char* name, int x, int y, int width, int maxBytes, bool kana) {
        auto* edit = new ImeLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(x, y, width, 21);
        edit->setProperty("designX", x);
        edit->setMaxBytes(maxBytes);
        if (kana)
            edit->setInputMode(ImeLineEdit::InputMode::HalfWidthKatakana);
        rightColumn_ << edit;
        return edit;
    };
    auto button = [this](const char* name, const char* caption, int x, int y) {
        QPushButton* b = makeButton(this, name, caption, QRect(x, y, 56, 25));
        b->setProperty("designX", x);
        rightColumn_ << b;
        return b;
    };
    characterEdit = named(label("文字", 266, 12), field("characterEdit", 338, 10, 49, 2, false));
    codeEdit = named(label("符号", 266, 38), field("codeEdit", 338, 36, 105, 8, true));
    registerButton = button("registerButton", "登録", 266, 64);
    modifyButton = button("modifyButton", "修正", 327, 64);
    deleteButton = button("deleteButton", "削除", 388, 64);
    startSignEdit =
        named(label("本文開始符号", 266, 106), field("startSignEdit", 345, 104, 98, 8, true));
    endSignEdit =
        named(label("本文終了符号", 266, 132), field("endSignEdit", 345, 130, 98, 8, true));
    loadButton = button("loadButton", "読込", 266, 166);
    saveButton = button("saveButton", "保存", 327, 166);
    // 「閉じる」 as in the other windows: 「終了」 would say the program ends.
    closeButton = button("closeButton", "閉じる", 388, 224);
    // Why a field took no more: its limit, said where the eye is.
    inputHint = new QLabel(this);
    inputHint->setObjectName(QStringLiteral("inputHint"));
    inputHint->setGeometry(266, 194, 177, 28);
    inputHint->setProperty("designX", 266);
    inputHint->setWordWrap(true);
    inputHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its text is its name: a screen reader reads the reason itself.
    rightColumn_ << inputHint;
    for (ImeLineEdit* field : {characterEdit, codeEdit, startSignEdit, endSignEdit}) {
        // field is captured by value, since the connection outlives the loop variable.
        connect(field, &ImeLineEdit::limitReached, this, [this, field] { showLimit(field); });
        // Room again in the field: the note is done with.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            if (static_cast<int>(field->cp932Text().size()) < field->maxBytes())
                inputHint->clear();
        });
    }

    connect(registerButton, &QPushButton::clicked, this, &TableEditorDialog::registerEntry);
    connect(modifyButton, &QPushButton::clicked, this, &TableEditorDialog::modifyEntry);
    connect(deleteButton, &QPushButton::clicked, this, &TableEditorDialog::deleteEntry);
    connect(closeButton, &QPushButton::clicked, this, &TableEditorDialog::onCloseClicked);
    connect(saveButton, &QPushButton::clicked, this, &TableEditorDialog::save);
    connect(loadButton, &QPushButton::clicked, this, &TableEditorDialog::load);
    // The grid was created first and would come first by default; this chain puts it last, after
    // the fields and buttons. Eleven widgets make ten pairs, hence the start at 1.
    QWidget* tabOrder[] = {characterEdit, codeEdit,      registerButton, modifyButton,
                           deleteButton,  startSignEdit, endSignEdit,    loadButton,
                           saveButton,    closeButton,   entryGrid};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    characterEdit->setFocus();
}

// Does not empty entries_: it resets the press flag, names the columns and draws whatever the
// table holds, which at construction is a new table.
void TableEditorDialog::showEmptyTable() {
    pressedOffRows_ = false;
    entryGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Rec#"), QStringLiteral("文字"), QStringLiteral("符号")});
    showTable();
}

void TableEditorDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The grid follows all four sides; the fields and buttons keep their place
    // from the right edge.
    const int dx = width() - kDesignWidth;
    // At a width of 551, dx is 100: the grid becomes 349 wide and a field designed at x 338 moves
    // to 438. Only x shifts in the right column, while extra height goes to the grid alone.
    entryGrid->resize(249 + dx, 241 + height() - kDesignHeight);
    for (QWidget* widget : rightColumn_)
        widget->move(widget->property("designX").toInt() + dx, widget->y());
}

// Rebuilds every cell from entries_, so nothing kept only in the grid survives. setItem hands the
// new item to the grid, which deletes the one it replaces.
void TableEditorDialog::showTable() {
    entryGrid->setRowCount(entries_.rowCount());
    for (int r = 1; r <= entries_.rowCount(); ++r) {
        const EditorRow& row = entries_.row(r);
        const std::string* cells[] = {&row.number, &row.character, &row.code};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(fromCp932(*cells[c]));
            if (c == 0)
                item->setBackground(palette().button());
            entryGrid->setItem(r - 1, c, item);
        }
    }
    // Puts the selection back on the current row: current() of 1 is grid row 0.
    entryGrid->selectRow(entries_.current() - 1);
}

void TableEditorDialog::warn(const char* text) {
    showMessage(text, kCaption, MessageIcon::Warning);
}

namespace {

// Why a typed code is refused, in a sentence.
QString codeProblemText(const std::string& typed) {
    const CodeProblem problem = problemOfCode(typed);
    switch (problem.kind) {
    case CodeProblem::Kind::NotASymbol:
        return QStringLiteral("符号に「%1」は使えません。符号は短点「･」と長点「-」で書きます。")
            .arg(fromCp932(problem.character));
    case CodeProblem::Kind::TooLong:
        return QStringLiteral("符号は%1つまでです（%2つあります）。")
            .arg(kMaxSymbols)
            .arg(problem.symbols);
    case CodeProblem::Kind::Empty:
    case CodeProblem::Kind::None:
        break;
    }
    return QStringLiteral("符号が入力されていません。");
}

} // namespace

// For texts put together at run time. A plain literal picks the other overload, which passes its
// bytes on unconverted.
void TableEditorDialog::warn(const QString& text) {
    showMessage(text.toStdString(), kCaption, MessageIcon::Warning);
}

void TableEditorDialog::showLimit(const ImeLineEdit* field) {
    QApplication::beep();
    inputHint->setText(field == characterEdit
                           ? QStringLiteral("文字は全角1文字か半角2文字までです。")
                           : QStringLiteral("符号は%1つまでです。").arg(kMaxSymbols));
}

// Handles a code that is not valid as well as the empty fields. The outcome tells only that the
// code was refused, so the reason is worked out again from codeEdit, which must still hold the
// text that was tried. Any other outcome, a duplicate included, returns false and is left to the
// caller.
bool TableEditorDialog::refusedInput(EditorTable::Outcome outcome) {
    QString reason;
    switch (outcome) {
    case EditorTable::Outcome::EmptyCharacter:
        reason = QStringLiteral("文字が入力されていません。");
        break;
    case EditorTable::Outcome::EmptyCode:
    case EditorTable::Outcome::InvalidCode:
        reason = codeProblemText(codeEdit->cp932Text());
        break;
    default:
        return false;
    }
    // The message that has always said so, and what is wrong.
    warn(QStringLiteral("入力値が不正です！\n") + reason);
    (outcome == EditorTable::Outcome::EmptyCharacter ? characterEdit : codeEdit)->setFocus();
    return true;
}

// Refused input returns with the grid untouched. A duplicate gets its own warning and still
// reaches showTable, but only an outcome without a warning moves the focus to the character field,
// ready for the next entry.
void TableEditorDialog::registerEntry() {
    const EditorTable::Outcome outcome =
        entries_.add(characterEdit->cp932Text(), codeEdit->cp932Text());
    if (refusedInput(outcome))
        return;
    switch (outcome) {
    case EditorTable::Outcome::CharacterTaken:
        warn("登録する文字が既に登録されてます！");
        break;
    case EditorTable::Outcome::CodeTaken:
        warn("登録する符号が既に登録されてます！");
        break;
    default:
        characterEdit->setFocus();
        break;
    }
    showTable();
}

void TableEditorDialog::modifyEntry() {
    if (refusedInput(entries_.modify(characterEdit->cp932Text(), codeEdit->cp932Text())))
        return;
    showTable();
    characterEdit->setFocus();
}

// Serves both the button and the menu. No row is passed, so the current row of entries_ has to be
// right beforehand; a press on the grid sets it through onGridPressed.
void TableEditorDialog::deleteEntry() {
    entries_.remove();
    showTable();
}

void TableEditorDialog::onCloseClicked() {
    reject();
}

// Both signs are checked before the file dialog opens, so a bad sign never leads to a written
// file. Returning false for a bad sign, a cancelled dialog or a failed write matters to reject,
// which then keeps the window open.
bool TableEditorDialog::save() {
    // A sign is empty or a code; any other text would be stored as a broken sign.
    std::string signs[2];
    ImeLineEdit* signEdits[2] = {startSignEdit, endSignEdit};
    for (int i = 0; i < 2; ++i) {
        const std::string typed = signEdits[i]->cp932Text();
        const std::optional<std::string> symbols = symbolsOfCode(typed);
        if (!typed.empty() && !symbols) {
            const QString sign =
                i == 0 ? QStringLiteral("本文開始符号") : QStringLiteral("本文終了符号");
            warn(QStringLiteral("入力値が不正です！\n") + sign + QStringLiteral("：") +
                 codeProblemText(typed));
            signEdits[i]->setFocus();
            return false;
        }
        // What is written is the result of symbolsOfCode, not the typed text; an empty field gives
        // an empty sign.
        signs[i] = symbols.value_or(std::string());
    }
    const std::optional<QString> chosen =
        runFileDialog(this, {FileDialogKind::Save, QString::fromLatin1(kFilter), saveFileName_});
    if (!chosen)
        return false;
    QString name = *chosen;
    // "TEST" becomes "TEST.CWD", while "TEST.TXT" keeps its own suffix. "TEST." has an empty
    // suffix too, so the final dot is tested separately and such a name stays as typed.
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QStringLiteral(".CWD");
    saveFileName_ = name;
    // On failure markSaved is not reached, so the changes still count as unsaved, though the
    // chosen name is already kept for the next try.
    if (!entries_.save(codeTable_, nativePath(name), signs[0], signs[1]))
        return false;
    markSaved();
    showMessage("保存完了", kCaption, MessageIcon::Information);
    return true;
}

void TableEditorDialog::markSaved() {
    entries_.markSaved();
    savedStartSign_ = startSignEdit->text();
    savedEndSign_ = endSignEdit->text();
}

// Signs are compared as text, so typing one and then restoring it counts as no change. In a new
// window the saved signs are null strings, which Qt treats as equal to empty fields. Text in the
// character and code fields does not count until it is registered or modified into entries_.
bool TableEditorDialog::hasUnsavedChanges() const {
    return entries_.modified() || startSignEdit->text() != savedStartSign_ ||
           endSignEdit->text() != savedEndSign_;
}

void TableEditorDialog::reject() {
    // The close button, the window's close box and Escape all end here.
    if (hasUnsavedChanges()) {
        // The values follow the order of the captions passed below, so the two lists must change
        // together. An answer other than the first two counts as cancel and leaves the window
        // open.
        enum { Save, Discard, Cancel };
        switch (askQuestion("変更を保存しますか？", kCaption, {"保存", "破棄", "キャンセル"})) {
        case Save:
            if (!save())
                return;
            break;
        case Discard:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

void TableEditorDialog::load() {
    const std::optional<QString> chosen =
        runFileDialog(this, {FileDialogKind::Open, QString::fromLatin1(kFilter), QString()});
    if (!chosen)
        return;
    const std::optional<EditorTable::Loaded> loaded =
        entries_.load(codeTable_, nativePath(*chosen));
    if (!loaded)
        return;
    // A sign absent from the result leaves its field as it was.
    if (loaded->startSign)
        startSignEdit->setText(fromCp932(*loaded->startSign));
    if (loaded->endSign)
        endSignEdit->setText(fromCp932(*loaded->endSign));
    // Must come after both setText calls: it takes the fields' present text as the saved state,
    // and taken earlier it would make a table just loaded look changed.
    markSaved();
    showTable();
}

void TableEditorDialog::editCurrentRow() {
    const EditorRow& row = entries_.row(entries_.current());
    characterEdit->setText(fromCp932(row.character));
    codeEdit->setText(fromCp932(row.code));
}

void TableEditorDialog::onGridPressed(int row) {
    // The result is remembered because the menu opens after the press and onRowMenuShown needs to
    // know where that press fell. When setCurrent refuses the row, the grid's selection is left
    // alone.
    pressedOffRows_ = !entries_.setCurrent(row);
    if (!pressedOffRows_)
        entryGrid->selectRow(row - 1);
}

void TableEditorDialog::onRowMenuShown() {
    const bool enabled = !pressedOffRows_ && entries_.hasEntries();
    editAction->setEnabled(enabled);
    deleteAction->setEnabled(enabled);
}

bool TableEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool onRows = watched == entryGrid->viewport();
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = entryGrid->indexAt(mouse->position().toPoint());
        // A press on the header carries the header's own coordinates, which indexAt could take for
        // a data row, so onRows is tested as well. Grid row 0 is passed as 1, and -1 stands for
        // the header or the space below the rows.
        onGridPressed(onRows && index.isValid() ? index.row() + 1 : -1);
        // A click on a row takes its character and code into the fields, ready
        // for 修正.
        if (mouse->button() == Qt::LeftButton && !pressedOffRows_ && entries_.hasEntries())
            editCurrentRow();
        if (mouse->button() == Qt::RightButton) {
            rowMenu->popup(mouse->globalPosition().toPoint());
            // The press ends here even on the header, so a right click never reaches the header's
            // own handling.
            return true;
        }
        // On the rows the selection follows the current row; on the header a
        // press may start resizing a column.
        return onRows;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The press before the double click has already set the current row, so its entry goes
        // into the fields; the event is kept from the grid.
        editCurrentRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace telvane
