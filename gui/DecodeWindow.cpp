#include "gui/DecodeWindow.h"

#include "core/codetable/CodeTable.h"
#include "core/codetable/LoadedTable.h"
#include "core/seams/Messages.h"
#include "gui/LanguageList.h"
#include "gui/TableSwitchBox.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/WindowSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace telvane {

namespace {
constexpr const char* kNoLanguage = "変換に使用するファイルが指定されていません！";
}

DecodeWindow::DecodeWindow(CodeTable& table, const LanguageList& languages,
                           TableSwitchSetting& switchSetting, ReceptionEngine& reception,
                           QWidget* parent)
    : QWidget(parent), table_(table), languages_(languages), reception_(reception) {
    setObjectName(QStringLiteral("decodeWindow"));
    setUpWindow(*this, QStringLiteral("受信データ解読"), 482, 238, Border::Sizeable);
    move(192, 107);

    decodedText = new QPlainTextEdit(this);
    decodedText->setObjectName(QStringLiteral("decodedText"));
    decodedText->setGeometry(0, 0, 304, 184);
    decodedText->setAccessibleName(QStringLiteral("解読文"));
    decodedText->viewport()->setAccessibleName(QStringLiteral("解読文"));
    // The text grows for as long as a reception runs: no undo of it is kept.
    decodedText->setUndoRedoEnabled(false);
    symbolEdit = new ImeLineEdit(this);
    symbolEdit->setObjectName(QStringLiteral("symbolEdit"));
    // Morse typed by hand: "." "/" "・" enter the code dot, as in the main
    // window's Morse entry.
    symbolEdit->setInputMode(ImeLineEdit::InputMode::HalfWidthKatakana);
    // Fixed pitch and large enough that "----" reads as four dashes.
    // The glyph of the dash fills its cell in the fixed face, so letters are
    // spaced apart.
    QFont symbolFont = fixedFont(16);
    symbolFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    symbolEdit->setFont(symbolFont);
    symbolEdit->setGeometry(0, 187, 470, 26);
    symbolEdit->setAccessibleName(QStringLiteral("受信符号"));
    // The field holds the whole reception; the default limit would cut it
    // after about twenty minutes.
    symbolEdit->setMaxLength(std::numeric_limits<int>::max());
    languageList = new QListWidget(this);
    languageList->setObjectName(QStringLiteral("languageList"));
    languageList->setGeometry(308, 24, 162, 113);
    languageList->setSelectionMode(QAbstractItemView::SingleSelection);
    tableSwitch = new TableSwitchBox(this, languages, switchSetting, QStringLiteral("decode"));
    tableSwitch->check->setGeometry(308, 141, 162, 17);
    tableSwitch->tableChoice->setGeometry(308, 162, 162, 22);
    languageLabel = new QLabel(QStringLiteral("言語"), this);
    languageLabel->setObjectName(QStringLiteral("languageLabel"));
    languageLabel->setGeometry(320, 8, 24, 12);
    languageLabel->setBuddy(languageList);
    languageList->setAccessibleName(languageLabel->text());
    anchors_ = Anchors(QSize(482, 238));
    anchors_.add(decodedText, Anchors::All);
    anchors_.add(symbolEdit, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchors_.add(languageList, Anchors::Top | Anchors::Right | Anchors::Bottom);
    anchors_.add(tableSwitch->check, Anchors::Right | Anchors::Bottom);
    anchors_.add(tableSwitch->tableChoice, Anchors::Right | Anchors::Bottom);
    setTabOrder(decodedText, symbolEdit);
    setTabOrder(symbolEdit, languageList);
    setTabOrder(languageList, tableSwitch->check);
    setTabOrder(tableSwitch->check, tableSwitch->tableChoice);
    // Another switch reads the same symbols again, as another language does.
    connect(tableSwitch, &TableSwitchBox::changed, this, [this] {
        if (selectedLanguage() >= 0)
            onTablesChosen();
    });

    // A selection by mouse or keyboard decodes, once the item is selected (a
    // mouse press makes an item current before it selects it). A click on the
    // item that was selected already decodes again.
    connect(languageList, &QListWidget::itemSelectionChanged, this, [this] {
        selectedByPress_ = true;
        if (selectedLanguage() >= 0) // a selection taken away decodes nothing
            onTablesChosen();
    });
    connect(languageList, &QListWidget::itemClicked, this, [this] {
        if (!std::exchange(selectedByPress_, false))
            onTablesChosen();
    });
    languageList->viewport()->installEventFilter(this);
    symbolEdit->installEventFilter(this);
    // The user's own edits of the decoded text move the place where the
    // reception's tail begins.
    connect(decodedText->document(), &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) {
                if (editing_ || !showsReception_)
                    return;
                if (from + removed <= shownFinal_)
                    shownFinal_ += added - removed;
                else
                    shownFinal_ = std::min(shownFinal_, from);
                shownTail_ = decodedText->toPlainText().mid(shownFinal_);
            });
    reception_.addWatcher(this);
}

DecodeWindow::~DecodeWindow() {
    reception_.removeWatcher(this);
}

int DecodeWindow::selectedLanguage() const {
    return selectedRow(*languageList);
}

bool DecodeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == symbolEdit && event->type() == QEvent::KeyPress)
        onSymbolKeyDown(static_cast<QKeyEvent*>(event)->key());
    if (watched == languageList->viewport() && event->type() == QEvent::MouseButtonPress)
        selectedByPress_ = false;
    return QWidget::eventFilter(watched, event);
}

void DecodeWindow::onSymbolKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        decode();
}

void DecodeWindow::decode() {
    const int index = selectedLanguage();
    if (index < 0 || index >= languages_.count()) {
        showMessage(kNoLanguage, kAppCaption, MessageIcon::Warning);
        return;
    }
    if (!languages_.openTable(table_, index))
        return;
    struct Closer {
        CodeTable& table;
        ~Closer() { table.close(); }
    } closer{table_};
    LoadedTable loaded;
    std::string problem;
    const TableSwitchBox::Use use = tableSwitch->load(index, loaded, problem);
    if (use == TableSwitchBox::Use::Failed) {
        showMessage(problem, kAppCaption, MessageIcon::Warning);
        return;
    }
    const SwitchTable switchTable = switchTableOf(loaded);
    const SwitchTable* switching = use == TableSwitchBox::Use::Loaded ? &switchTable : nullptr;
    const std::string text =
        morseToTextOfText(symbolEdit->cp932Text(), tableLookup(table_), switching);
    editing_ = true;
    decodedText->setPlainText(fromCp932(text));
    editing_ = false;
    // The text shown is this decode's, not the reception's: the reception's
    // next report shows its own text whole again.
    showsReception_ = false;
}

void DecodeWindow::onTablesChosen() {
    const bool hasReception = reception_.running() || reception_.samplesHeard() > 0;
    if (!hasReception) {
        decode();
        return;
    }
    // A symbol text typed over the reception's is decoded as typed.
    const std::optional<std::size_t> shown = shownIndex(reception_);
    const bool typed = shown && symbolEdit->cp932Text() != reception_.detector(*shown).symbolText();
    giveTablesToReception();
    if (typed || !tablesProblem_.empty())
        decode(); // the text typed, or the reason there is none, as when asked by hand
}

void DecodeWindow::giveTablesToReception() {
    tablesProblem_.clear();
    ReceptionTables tables;
    const int index = selectedLanguage();
    if (index < 0 || index >= languages_.count()) {
        tablesProblem_ = kNoLanguage;
    } else if (const std::optional<QString> unreadable = languages_.unreadableMessage(index)) {
        tablesProblem_ = unreadable->toStdString();
    } else {
        const QString name = languages_.fileNames().at(index);
        auto table = std::make_shared<LoadedTable>();
        auto switchTable = std::make_shared<LoadedTable>();
        std::string problem;
        const TableSwitchBox::Use use = tableSwitch->load(index, *switchTable, problem);
        if (!table->load(QFile::encodeName(name).toStdString())) {
            tablesProblem_ =
                QStringLiteral("コードテーブルが読めません：%1\n%2")
                    .arg(name, QString::fromStdString(tableFailureReason(table->failure())))
                    .toStdString();
        } else if (use == TableSwitchBox::Use::Failed) {
            tablesProblem_ = problem;
        } else {
            tables.table = std::move(table);
            if (use == TableSwitchBox::Use::Loaded)
                tables.switchTable = std::move(switchTable);
        }
    }
    reception_.setTables(std::move(tables));
}

void DecodeWindow::warnOfTables() {
    // One box at a time, which leaves the windows usable (停止 among them);
    // while it is open the reception goes on without a second one.
    if (tablesProblem_.empty() || tablesNoticeOpen_)
        return;
    tablesNoticeOpen_ = true;
    showNotice(tablesProblem_, kAppCaption, MessageIcon::Warning,
               [self = QPointer<DecodeWindow>(this)] {
                   if (self)
                       self->tablesNoticeOpen_ = false;
               });
}

void DecodeWindow::showEmptyReception() {
    symbolEdit->clear();
    editing_ = true;
    decodedText->clear();
    editing_ = false;
    showsReception_ = true;
    shownFinal_ = 0;
    shownTail_.clear();
}

void DecodeWindow::startReception(const QStringList& names, int selected) {
    followed_.reset(); // the ids of the last reception name nothing in this one
    showEmptyReception();
    setLanguages(names, selected);
    giveTablesToReception();
}

std::optional<std::size_t> DecodeWindow::shownIndex(const ReceptionEngine& engine) const {
    if (followed_)
        return engine.indexOf(*followed_);
    if (engine.signalCount() == 0)
        return std::nullopt;
    return 0;
}

void DecodeWindow::followSignal(std::optional<int> id) {
    followed_ = id;
    const std::optional<std::size_t> index = shownIndex(reception_);
    if (!index) {
        // Nothing of that signal read yet (a band read anew has no signal at first).
        showEmptyReception();
        return;
    }
    const QString symbols = fromCp932(reception_.detector(*index).symbolText());
    if (symbolEdit->text() != symbols)
        symbolEdit->setText(symbols);
    if (reception_.tables().table)
        showWholeText(reception_, *index);
}

void DecodeWindow::receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) {
    const std::optional<std::size_t> index = shownIndex(engine);
    if (!index || engine.indexOf(change.signal) != index)
        return; // another signal than the one shown
    if (change.symbolsChanged) {
        // As the detector classified them; a hand edit lasts until now.
        const QString symbols = fromCp932(engine.detector(*index).symbolText());
        if (symbolEdit->text() != symbols)
            symbolEdit->setText(symbols);
    }
    if (!engine.tables().table) {
        if (change.symbolsChanged && !change.restarted)
            warnOfTables();
        return;
    }
    if (change.restarted || !showsReception_) {
        showWholeText(engine, *index);
        return;
    }
    if (!change.textChanged)
        return;
    const QString added = fromCp932(change.finalAdded);
    const QString tail = fromCp932(change.pending);
    replaceTail(added + tail);
    shownFinal_ += static_cast<int>(added.size());
    shownTail_ = tail;
}

void DecodeWindow::showWholeText(const ReceptionEngine& engine, std::size_t signal) {
    const SignalReport report = engine.report(signal);
    const QString finalText = fromCp932(report.finalText);
    const QString tail = fromCp932(report.pending);
    editing_ = true;
    decodedText->setPlainText(finalText + tail);
    editing_ = false;
    showsReception_ = true;
    shownFinal_ = static_cast<int>(finalText.size());
    shownTail_ = tail;
}

void DecodeWindow::replaceTail(const QString& tail) {
    // Only from where the new tail differs from the old one: the rest, and
    // all before it, stays as it is, and with it the user's selection.
    qsizetype common = 0;
    while (common < shownTail_.size() && common < tail.size() && shownTail_[common] == tail[common])
        ++common;
    if (common == shownTail_.size() && common == tail.size())
        return;
    QScrollBar* bar = decodedText->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    const int place = bar->value();
    QTextDocument* document = decodedText->document();
    const int end = document->characterCount() - 1;
    QTextCursor cursor(document);
    cursor.setPosition(std::min(end, shownFinal_ + static_cast<int>(common)));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editing_ = true;
    cursor.insertText(tail.mid(common));
    editing_ = false;
    // The view follows the text when it showed its end; else it stays where
    // the user scrolled.
    bar->setValue(following ? bar->maximum() : place);
}

void DecodeWindow::setLanguages(const QStringList& names, int selected) {
    const QSignalBlocker blocker(languageList);
    languageList->clear();
    languageList->addItems(names); // rows as high as the font needs
    if (selected >= 0 && selected < languageList->count())
        languageList->setCurrentRow(selected);
    else
        languageList->setCurrentRow(-1);
}

void DecodeWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors_.apply(size());
}

} // namespace telvane
