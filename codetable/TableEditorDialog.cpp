#include "TableEditorDialog.h"

#include "Cp932Codec.h"
#include "FileDialogs.h"
#include "WindowSetup.h"
#include "ImeLineEdit.h"
#include "Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

using namespace telvane;

TableEditorDialog* Form6 = nullptr;

namespace {

constexpr char kCaption[] = "CW DataBase";
constexpr char kFilter[] = "Telvane DataBase (*.CWD)";
constexpr int kDesignWidth = 451;
constexpr int kDesignHeight = 257;

std::string text(const ImeLineEdit* edit) {
    return toCp932(edit->text());
}

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TableEditorDialog::TableEditorDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form6"));
    setUpForm(*this, QString::fromUtf8(kCaption), kDesignWidth, kDesignHeight, Border::Sizeable);
    createControls();
    FormCreate();
}

void TableEditorDialog::createControls() {
    StringGrid1 = new QTableWidget(0, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(8, 8, 249, 241);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(16);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setFixedHeight(16);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->setColumnWidth(0, 32);
    StringGrid1->setColumnWidth(1, 73);
    StringGrid1->setColumnWidth(2, 120);
    StringGrid1->setContextMenuPolicy(Qt::NoContextMenu);
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid1->horizontalHeader()->viewport()->installEventFilter(this);

    PopupMenu1 = new QMenu(StringGrid1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Edit4 = PopupMenu1->addAction(QStringLiteral("編集(&E)"));
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("削除(&D)"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TableEditorDialog::PopupMenu1Popup);
    connect(Edit4, &QAction::triggered, this, &TableEditorDialog::Edit4Click);
    connect(Delete1, &QAction::triggered, this, &TableEditorDialog::Button3Click);

    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(x, y, 80, 16);
        l->setProperty("designX", x);
        rightColumn_ << l;
    };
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
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 56, 25);
        b->setProperty("designX", x);
        b->setAutoDefault(false);
        rightColumn_ << b;
        return b;
    };
    label("文字", 266, 12);
    Edit1 = field("Edit1", 338, 10, 49, 2, false);
    label("符号", 266, 38);
    Edit2 = field("Edit2", 338, 36, 105, 8, true);
    Button1 = button("Button1", "登録", 266, 64);
    Button2 = button("Button2", "修正", 327, 64);
    Button3 = button("Button3", "削除", 388, 64);
    label("本文開始符号", 266, 106);
    Edit3 = field("Edit3", 345, 104, 98, 8, true);
    label("本文終了符号", 266, 132);
    Edit5 = field("Edit5", 345, 130, 98, 8, true);
    Button6 = button("Button6", "読込", 266, 166);
    Button5 = button("Button5", "保存", 327, 166);
    Button4 = button("Button4", "終了", 388, 224);

    connect(Button1, &QPushButton::clicked, this, &TableEditorDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TableEditorDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TableEditorDialog::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TableEditorDialog::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TableEditorDialog::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TableEditorDialog::Button6Click);
    QWidget* tabOrder[] = {Edit1, Edit2,   Button1, Button2, Button3,    Edit3,
                           Edit5, Button6, Button5, Button4, StringGrid1};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    Edit1->setFocus();
}

void TableEditorDialog::FormCreate() {
    NoRowFlg = false;
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Rec#"), QStringLiteral("文字"), QStringLiteral("符号")});
    showTable();
}

void TableEditorDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The grid follows all four sides; the fields and buttons keep their place
    // from the right edge.
    const int dx = width() - kDesignWidth;
    StringGrid1->resize(249 + dx, 241 + height() - kDesignHeight);
    for (QWidget* widget : rightColumn_)
        widget->move(widget->property("designX").toInt() + dx, widget->y());
}

void TableEditorDialog::showTable() {
    StringGrid1->setRowCount(table_.rowCount());
    for (int r = 1; r <= table_.rowCount(); ++r) {
        const EditorRow& row = table_.row(r);
        const std::string* cells[] = {&row.number, &row.character, &row.code};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(fromCp932(*cells[c]));
            if (c == 0)
                item->setBackground(palette().button());
            StringGrid1->setItem(r - 1, c, item);
        }
    }
    StringGrid1->selectRow(table_.current() - 1);
}

void TableEditorDialog::warn(const char* text) {
    showMessage(text, kCaption, MessageIcon::Warning);
}

bool TableEditorDialog::refusedEmpty(EditorTable::Outcome outcome) {
    if (outcome != EditorTable::Outcome::EmptyCharacter &&
        outcome != EditorTable::Outcome::EmptyCode)
        return false;
    warn("入力値が不正です！");
    (outcome == EditorTable::Outcome::EmptyCharacter ? Edit1 : Edit2)->setFocus();
    return true;
}

void TableEditorDialog::Button1Click() {
    const EditorTable::Outcome outcome = table_.add(text(Edit1), text(Edit2));
    if (refusedEmpty(outcome))
        return;
    switch (outcome) {
    case EditorTable::Outcome::CharacterTaken:
        warn("登録する文字が既に登録されてます！");
        break;
    case EditorTable::Outcome::CodeTaken:
        warn("登録する符号が既に登録されてます！");
        break;
    default:
        Edit1->setFocus();
        break;
    }
    showTable();
}

void TableEditorDialog::Button2Click() {
    if (refusedEmpty(table_.modify(text(Edit1), text(Edit2))))
        return;
    showTable();
    Edit1->setFocus();
}

void TableEditorDialog::Button3Click() {
    table_.remove();
    showTable();
}

void TableEditorDialog::Button4Click() {
    close();
}

void TableEditorDialog::Button5Click() {
    const std::optional<QString> chosen =
        runFileDialog(this, {FileDialogKind::Save, QString::fromLatin1(kFilter), saveFileName_});
    if (!chosen)
        return;
    QString name = *chosen;
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QStringLiteral(".CWD");
    saveFileName_ = name;
    if (!table_.save(nativePath(name), text(Edit3), text(Edit5)))
        return;
    showMessage("保存完了", kCaption, MessageIcon::Information);
}

void TableEditorDialog::Button6Click() {
    const std::optional<QString> chosen =
        runFileDialog(this, {FileDialogKind::Open, QString::fromLatin1(kFilter), QString()});
    if (!chosen)
        return;
    const std::optional<EditorTable::Loaded> loaded = table_.load(nativePath(*chosen));
    if (!loaded)
        return;
    if (loaded->startSign)
        Edit3->setText(fromCp932(*loaded->startSign));
    if (loaded->endSign)
        Edit5->setText(fromCp932(*loaded->endSign));
    showTable();
}

void TableEditorDialog::Edit4Click() {
    const EditorRow& row = table_.row(table_.current());
    Edit1->setText(fromCp932(row.character));
    Edit2->setText(fromCp932(row.code));
}

void TableEditorDialog::StringGrid1MouseDown(int row) {
    NoRowFlg = !table_.setCurrent(row);
    if (!NoRowFlg)
        StringGrid1->selectRow(row - 1);
}

void TableEditorDialog::PopupMenu1Popup() {
    const bool enabled = !NoRowFlg && table_.hasEntries();
    Edit4->setEnabled(enabled);
    Delete1->setEnabled(enabled);
}

bool TableEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool onRows = watched == StringGrid1->viewport();
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = StringGrid1->indexAt(mouse->position().toPoint());
        StringGrid1MouseDown(onRows && index.isValid() ? index.row() + 1 : -1);
        if (mouse->button() == Qt::RightButton) {
            PopupMenu1->popup(mouse->globalPosition().toPoint());
            return true;
        }
        // On the rows the selection follows the current row; on the header a
        // press may start resizing a column.
        return onRows;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        Edit4Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
