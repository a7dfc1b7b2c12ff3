#pragma once
// The window "受信データ解読": the received symbol text, the text decoded from
// it, and the language whose table decodes it.

#include "core/receive/ReceivedTextDecoder.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/WindowSetup.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace telvane {
class CodeTable;
class LanguageList;
class TableSwitchBox;
struct TableSwitchSetting;
} // namespace telvane

class DecodeWindow : public QWidget {
    Q_OBJECT
public:
    // `switchSetting` is the window's 和欧切替, kept up to date as it changes.
    DecodeWindow(telvane::CodeTable& table, const telvane::LanguageList& languages,
                 telvane::TableSwitchSetting& switchSetting, QWidget* parent = nullptr);

    QPlainTextEdit* decodedText = nullptr;
    telvane::ImeLineEdit* symbolEdit = nullptr; // the symbol field
    QListWidget* languageList = nullptr;
    QLabel* languageLabel = nullptr;
    // 和欧切替 (ホレ/ラタ): a received contact reads Wabun after ホレ, Latin after ラタ.
    telvane::TableSwitchBox* tableSwitch = nullptr;

    // The decode: the symbol field into the decoded text with the selected
    // language's table, as the user asks for it (a language chosen, Enter in
    // the symbol field).
    void decode();
    // The receiver's decode after every buffer: it continues the decode kept
    // from the receiver's last one, and without a language it warns with a box
    // that leaves the windows usable.
    void decodeReceived();
    void onSymbolKeyDown(int key);
    // A reception begins: both texts are emptied and the languages shown,
    // with `selected` selected; a selection made so decodes nothing.
    void startReception(const QStringList& names, int selected);
    // The receiver's symbol text, of which the first `unchangedPrefix` bytes
    // are as they were at its last decode.
    void showReceivedSymbols(const QString& symbols, std::size_t unchangedPrefix);
    void setLanguages(const QStringList& names, int selected);

    int selectedLanguage() const;
    // The signs of the tables the latest decode read with (the language's,
    // and the switch table's when it switches), as the filter detector takes
    // them: it mends a letter read as none of them.
    const std::vector<std::string>& receptionSigns() const { return receptionSigns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void decodeFor(bool fromReceiver);

    telvane::CodeTable& table_;
    const telvane::LanguageList& languages_;
    telvane::ReceivedTextDecoder decoder_;
    std::size_t unchangedPrefix_ = 0;
    QString decoderTables_; // the tables the decoder's kept text was decoded with
    std::vector<std::string> receptionSigns_;
    bool lastFromReceiver_ = false;
    bool selectedByPress_ = false;      // the last mouse press changed the selection
    bool noLanguageNoticeOpen_ = false; // the receiver's warning shows
    bool switchNoticeOpen_ = false;     // the receiver's warning about the switch table shows
    bool unreadableNoticeOpen_ = false; // the receiver's warning of a broken table shows
    telvane::Anchors anchors_;
};
