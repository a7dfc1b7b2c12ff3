#pragma once
// The window "受信データ解読": the received symbol text, the text decoded from
// it, and the language whose table decodes it.

#include "WindowSetup.h"
#include "ImeLineEdit.h"
#include "ReceivedTextDecoder.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;

class DecodeWindow : public QWidget {
    Q_OBJECT
public:
    explicit DecodeWindow(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    telvane::ImeLineEdit* Edit1 = nullptr; // the symbol field
    QListWidget* ListBox1 = nullptr;
    QLabel* Label1 = nullptr;

    // The decode: the symbol field into Memo1 with the selected language's
    // table. The receiver calls it after every buffer with itself as sender and
    // tells first how much of the symbol text stayed as it was.
    void ListBox1Click(QObject* sender = nullptr);
    void Edit1KeyDown(int key);
    void setUnchangedPrefix(std::size_t bytes) { unchangedPrefix_ = bytes; }
    // The receiver fills the language list; a selection made so decodes nothing.
    void setLanguages(const QStringList& names, int selected);

    int selectedLanguage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    telvane::ReceivedTextDecoder decoder_;
    std::size_t unchangedPrefix_ = 0;
    QString decoderTable_; // the table the decoder's kept text was decoded with
    bool lastFromReceiver_ = false;
    bool selectedByPress_ = false;      // the last mouse press changed the selection
    bool noLanguageNoticeOpen_ = false; // the receiver's warning shows
    telvane::Anchors anchors_;
};

extern DecodeWindow* Form5;
