#include "DecodeWindow.h"

#include "Cp932Codec.h"
#include "CodeTable.h"
#include "WindowSetup.h"
#include "ImeLineEdit.h"
#include "Messages.h"
#include "ReceiveWindow.h"
#include "MainWindow.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <limits>
#include <utility>

using namespace telvane;

DecodeWindow* Form5 = nullptr;

DecodeWindow::DecodeWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form5"));
    setUpForm(*this, QStringLiteral("受信データ解読"), 482, 238, Border::Sizeable);
    move(192, 107);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 304, 186);
    Edit1 = new ImeLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Morse typed by hand: "." "/" "・" enter the code dot, as in the main
    // window's Morse entry.
    Edit1->setInputMode(ImeLineEdit::InputMode::HalfWidthKatakana);
    Edit1->setGeometry(0, 189, 470, 20);
    // The field holds the whole reception; the default limit would cut it
    // after about twenty minutes.
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(308, 24, 162, 161);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1 = new QLabel(QStringLiteral("言語"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(320, 8, 24, 12);
    anchors_ = Anchors(QSize(482, 238));
    anchors_.add(Memo1, Anchors::All);
    anchors_.add(Edit1, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchors_.add(ListBox1, Anchors::Top | Anchors::Right | Anchors::Bottom);
    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, ListBox1);

    // A selection by mouse or keyboard decodes, once the item is selected (a
    // mouse press makes an item current before it selects it). A click on the
    // item that was selected already decodes again.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        selectedByPress_ = true;
        if (selectedLanguage() >= 0) // a selection taken away decodes nothing
            ListBox1Click(ListBox1);
    });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] {
        if (!std::exchange(selectedByPress_, false))
            ListBox1Click(ListBox1);
    });
    ListBox1->viewport()->installEventFilter(this);
    Edit1->installEventFilter(this);
}

int DecodeWindow::selectedLanguage() const {
    return selectedRow(*ListBox1);
}

bool DecodeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        Edit1KeyDown(static_cast<QKeyEvent*>(event)->key());
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress)
        selectedByPress_ = false;
    return QWidget::eventFilter(watched, event);
}

void DecodeWindow::Edit1KeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        ListBox1Click(Edit1);
}

void DecodeWindow::ListBox1Click(QObject* sender) {
    // A decode that ends early leaves the kept text behind the field.
    const bool continuesReceiver = std::exchange(lastFromReceiver_, false);
    const int index = selectedLanguage();
    if (index < 0 || index >= LanguageFiles.size()) {
        static constexpr const char* kNoLanguage = "変換に使用するファイルが指定されていません！";
        if (sender != Form4) {
            showMessage(kNoLanguage, kAppCaption, MessageIcon::Warning);
            return;
        }
        // The receiver decodes after every buffer: its warning leaves the
        // windows usable (停止 among them), and while it is open the next
        // buffers add their symbols without a second box.
        if (noLanguageNoticeOpen_)
            return;
        noLanguageNoticeOpen_ = true;
        showNotice(kNoLanguage, kAppCaption, MessageIcon::Warning, [self = QPointer<DecodeWindow>(this)] {
            if (self)
                self->noLanguageNoticeOpen_ = false;
        });
        return;
    }
    if (!openLanguageTable(index))
        return;
    struct Closer {
        ~Closer() { closeTable(); }
    } closer;
    // Only the receiver's rewrites continue the kept decode; anything else,
    // a hand edit or another table, decodes the whole text.
    const bool fromReceiver = sender == Form4;
    const bool continues =
        fromReceiver && continuesReceiver && decoderTable_ == LanguageFiles.at(index);
    if (!continues)
        decoder_.reset();
    decoderTable_ = LanguageFiles.at(index);
    const std::string symbols = toCp932(Edit1->text());
    Memo1->clear();
    const std::string& text =
        decoder_.decode(symbols, continues ? unchangedPrefix_ : 0, openTableLookup());
    Memo1->setPlainText(fromCp932(text));
    unchangedPrefix_ = 0;
    lastFromReceiver_ = fromReceiver;
}

void DecodeWindow::setLanguages(const QStringList& names, int selected) {
    const QSignalBlocker blocker(ListBox1);
    ListBox1->clear();
    ListBox1->addItems(names);
    for (int i = 0; i < ListBox1->count(); ++i)
        ListBox1->item(i)->setSizeHint(QSize(0, 12));
    if (selected >= 0 && selected < ListBox1->count())
        ListBox1->setCurrentRow(selected);
    else
        ListBox1->setCurrentRow(-1);
    lastFromReceiver_ = false;
}

void DecodeWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors_.apply(size());
}
