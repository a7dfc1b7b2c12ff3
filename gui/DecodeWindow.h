#pragma once
// The window "受信データ解読": the received symbol text, the text decoded from
// it, and the language whose table decodes it. It watches the reception
// engine: the text that became final is appended and the provisional tail
// replaced in place, so a selection, the caret and the place the user
// scrolled to stay, and a screen reader hears each new letter once. It gives
// the engine the tables of the language chosen, read when a reception begins
// and again only when the user picks others. When the reception reads every
// signal of the band, it shows the one the user chose (the first one until then).

#include "core/receive/ReceptionEngine.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/WindowSetup.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace telvane {
class CodeTable;
class LanguageList;
class TableSwitchBox;
struct TableSwitchSetting;

class DecodeWindow : public QWidget, public telvane::ReceptionWatcher {
    Q_OBJECT
public:
    // `switchSetting` is the window's 和欧切替, kept up to date as it changes.
    DecodeWindow(telvane::CodeTable& table, const telvane::LanguageList& languages,
                 telvane::TableSwitchSetting& switchSetting, telvane::ReceptionEngine& reception,
                 QWidget* parent = nullptr);
    ~DecodeWindow() override;

    // The decode: the symbol field into the decoded text with the selected
    // language's table, as the user asks for it (Enter in the symbol field).
    void decode();
    void onSymbolKeyDown(int key);
    // A reception begins: both texts are emptied and the languages shown,
    // with `selected` selected; the engine is given its tables.
    void startReception(const QStringList& names, int selected);
    void setLanguages(const QStringList& names, int selected);

    int selectedLanguage() const;

    // The signal whose text is shown, by its id in the reception; none: the
    // first one. Its text so far is shown at once.
    void followSignal(std::optional<int> id);
    std::optional<int> followedSignal() const { return followed_; }

    // The engine's reports.
    void receptionChanged(const telvane::ReceptionEngine& engine,
                          const telvane::ReceptionChange& change) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A reception shown with nothing of it read yet.
    void showEmptyReception();
    // The language or the switch table changed: a reception reads anew with
    // them, and a symbol text typed by hand is decoded with them.
    void onTablesChosen();
    // Reads the tables the engine reads with; without them it has none, and
    // `tablesProblem_` says why.
    void giveTablesToReception();
    // The reason the reception has no tables, once while its box is open.
    void warnOfTables();
    void showWholeText(const telvane::ReceptionEngine& engine, std::size_t signal);
    // The index of the signal shown, when the reception has it.
    std::optional<std::size_t> shownIndex(const telvane::ReceptionEngine& engine) const;
    void replaceTail(const QString& tail);

    telvane::CodeTable& table_;
    const telvane::LanguageList& languages_;
    telvane::ReceptionEngine& reception_;
    std::string tablesProblem_; // empty: the reception has its tables
    bool tablesNoticeOpen_ = false;
    // What the decoded text shows of the reception: its final text (so many
    // characters from the start) and then its tail. False after a decode by
    // hand, until the reception's text is shown whole again.
    bool showsReception_ = false;
    int shownFinal_ = 0;
    QString shownTail_;
    std::optional<int> followed_;
    bool editing_ = false;         // the text is being changed here, not by the user
    bool selectedByPress_ = false; // the last mouse press changed the selection
    telvane::Anchors anchors_;

    // The controls; tests find them by their object names.
    QPlainTextEdit* decodedText = nullptr;
    telvane::ImeLineEdit* symbolEdit = nullptr; // the symbol field
    QListWidget* languageList = nullptr;
    QLabel* languageLabel = nullptr;
    // 和欧切替 (ホレ/ラタ): a received contact reads Wabun after ホレ, Latin after ラタ.
    telvane::TableSwitchBox* tableSwitch = nullptr;
};

} // namespace telvane
