#include "TLV.h"

#include "CWDB.h"
#include "CaptureOwner.h"
#include "Cp932Codec.h"
#include "DBEngine.h"
#include "Env.h"
#include "Fonts.h"
#include "FormSetup.h"
#include "Help.h"
#include "ImeLineEdit.h"
#include "KeyerKey.h"
#include "Messages.h"
#include "ModalRunner.h"
#include "MorseConversion.h"
#include "MorsePlayer.h"
#include "Rec.h"
#include "Settings.h"
#include "ShowCW.h"
#include "ShowString.h"
#include "ToneOutput.h"
#include "Wait.h"
#include "usbif.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>

using namespace telvane;

TForm1* Form1 = nullptr;
QStringList LanguageFiles;
bool Playing = false;

namespace {

constexpr int kToolButtonWidth = 23;
constexpr int kToolButtonHeight = 22;
constexpr int kImageCount = 9;
const char* const kImageFiles[kImageCount] = {"0-clear",  "1-convert", "2-play",
                                              "3-copy",   "4-help",    "5-options",
                                              "6-record", "7-receive", "8-database"};

// Runs a modal dialog afresh: a new instance owned by the main window takes the
// global reference, runs modally and is released however the run ends.
template <typename Form> void OpenModal(Form*& global, QWidget* owner) {
    global = new Form(owner);
    Form* const dialog = global;
    struct Release {
        Form* dialog;
        ~Release() { dialog->deleteLater(); }
    } release{dialog};
    RunModal(*dialog);
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    SetUpForm(*this, QStringLiteral("Telvane Ver.4.01"), 438, 178, Border::Fixed);
    setWindowIcon(SvgIcon(QStringLiteral(":/icons/telvane.svg"), 64));
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() = default;

QToolButton* TForm1::AddToolButton(const char* name, const char* hint, int imageIndex,
                                   bool enabled) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setIcon(ImageList1[static_cast<std::size_t>(imageIndex)]);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
    button->setAutoRaise(true);
    button->setEnabled(enabled);
    ToolBar1->addWidget(button);
    return button;
}

void TForm1::CreateControls() {
    for (const char* file : kImageFiles)
        ImageList1.push_back(
            SvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)), 16));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, 438, 29);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->layout()->setSpacing(0);
    ToolButton1 = AddToolButton("ToolButton1", "クリア", 0, true);
    ToolButton2 = AddToolButton("ToolButton2", "変換", 1, true);
    ToolButton3 = AddToolButton("ToolButton3", "モールス再生", 2, false);
    ToolButton8 = AddToolButton("ToolButton8", "録音", 6, false);
    ToolButton11 = AddToolButton("ToolButton11", "CW受信", 7, true);
    ToolButton4 = AddToolButton("ToolButton4", "コピー", 3, true);
    ToolButton6 = AddToolButton("ToolButton6", "サウンドオプション", 5, true);
    ToolButton12 = AddToolButton("ToolButton12", "CWDataBase", 8, true);
    ToolButton5 = AddToolButton("ToolButton5", "ヘルプ", 4, true);

    Label3 = new QLabel(QStringLiteral("言語"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(24, 40, 24, 12);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(24, 56, 121, 81);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);

    CheckBox1 = new QCheckBox(QStringLiteral("CW→文に変換"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(160, 64, 105, 17);

    CheckBox2 = new QCheckBox(QStringLiteral("リアルタイム変換"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(304, 64, 113, 17);

    Label1 = new QLabel(QStringLiteral("変換元文字列"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(160, 104, 72, 12);

    Edit1 = new ImeLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(240, 98, 177, 24);
    Edit1->setFont(FixedFont(16));
    Edit1->setUpperCase(true);
    Edit1->setInputMode(ImeLineEdit::InputMode::Closed);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 152, 393, 16);
    Label2->setFont(FixedFont(16));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(Edit1, CheckBox1);
    setTabOrder(CheckBox1, ToolBar1);
    setTabOrder(ToolBar1, CheckBox2);
    setTabOrder(CheckBox2, ListBox1);
    Edit1->setFocus(); // the first of the tab order has the focus when the window shows

    connect(ToolButton1, &QToolButton::clicked, this, &TForm1::Button2Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TForm1::Button1Click);
    connect(ToolButton3, &QToolButton::clicked, this, &TForm1::Button4Click);
    connect(ToolButton8, &QToolButton::clicked, this, &TForm1::ToolButton8Click);
    connect(ToolButton11, &QToolButton::clicked, this, &TForm1::ToolButton11Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TForm1::Button5Click);
    connect(ToolButton6, &QToolButton::clicked, this, &TForm1::ToolButton6Click);
    connect(ToolButton12, &QToolButton::clicked, this, &TForm1::ToolButton12Click);
    connect(ToolButton5, &QToolButton::clicked, this, &TForm1::Button3Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(Edit1, &ImeLineEdit::keyDown, this, [this](int key) { Edit1KeyDown(key); });
}

void TForm1::FormCreate() {
    LanguageFiles.clear();
    // Every entry named like a table, directories included, in name order
    // without regard to case.
    const QDir folder(QDir::currentPath());
    const QStringList names =
        folder.entryList({QStringLiteral("*.CWD")},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(QFileInfo(name).completeBaseName(), ListBox1);
        item->setSizeHint(QSize(0, 12));
        LanguageFiles.append(name);
    }
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    Playing = false;
    LoadSettings(QDir::currentPath().toStdString());
}

void TForm1::FormClose() {
    // Closing the main window ends the program, a reception included: its
    // capture ends and the device is released, with no decode and no box.
    if (Form4)
        Form4->EndForExit();
    if (Form5)
        Form5->hide();
    LanguageFiles.clear();
    if (!SaveSettings()) {
        const QString text = QStringLiteral("設定を保存できませんでした：%1")
                                 .arg(QString::fromStdString(SettingsPath()));
        ShowMessage(text.toStdString(), kAppCaption, MessageIcon::Error);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    emit closed();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The output label is anchored left, top and right.
    Label2->resize(width() - 24 - 21, Label2->height());
}

bool OpenLanguageTable(int index) {
    if (TableIsOpen())
        CloseTable();
    return !OpenTable(QFile::encodeName(LanguageFiles.at(index)).toStdString());
}

int TForm1::SelectedLanguage() const {
    return SelectedRow(*ListBox1);
}

void TForm1::SetPlayButtons(bool playEnabled) {
    // While a playback runs both stay disabled; its end sets them.
    if (Playing) {
        playButtonsAfterPlayback_ = playEnabled;
        return;
    }
    ToolButton3->setEnabled(playEnabled);
    ToolButton8->setEnabled(playEnabled && !USBIF4CW);
}

void TForm1::DisablePlayButtons() {
    // A clear during a playback is remembered for its end.
    if (Playing)
        clearedDuringPlayback_ = true;
    SetPlayButtons(false);
}

void TForm1::Button1Click() {
    const int index = SelectedLanguage();
    if (index < 0) {
        ShowMessage("変換に使用するファイルが指定されていません！", kAppCaption,
                    MessageIcon::Warning);
        return;
    }
    if (!OpenLanguageTable(index))
        return;
    const QString text = Edit1->text();
    Label2->clear();
    if (!CheckBox1->isChecked()) {
        const std::string morse = TextToMorse(ToCp932TextChars(text), OpenTableLookup());
        Label2->setText(FromCp932(morse));
        if (!morse.empty())
            SetPlayButtons(true);
    } else {
        Label2->setText(FromCp932(MorseToText(ToCp932Chars(text), OpenTableLookup())));
    }
}

void TForm1::Button2Click() {
    Edit1->setText(QString());
    Label2->clear();
    Edit1->setFocus();
    DisablePlayButtons();
}

void TForm1::Button3Click() {
    ShowHelpContents(this);
}

namespace {

// Shows a shortened text from its first character.
void ShowFromStart(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

} // namespace

void TForm1::Button4Click() {
    if (Playing)
        return; // one playback at a time
    Edit1->setReadOnly(true);
    Playing = true;
    clearedDuringPlayback_ = false;
    // Play and record are disabled while the playback runs; at its end both
    // take the state that the label then calls for.
    playButtonsAfterPlayback_ = ToolButton3->isEnabled();
    ToolButton3->setEnabled(false);
    ToolButton8->setEnabled(false);

    const QString savedLabel = Label2->text();
    const QString savedInput = Edit1->text();
    bool keyerBound = false;
    // However the command ends, by its own failure ending or an error raised on
    // the way, the texts come back, the field is writable, the keyer is released
    // and the flag is clear.
    struct Ending {
        TForm1& form;
        const QString& savedLabel;
        const QString& savedInput;
        bool& keyerBound;
        ~Ending() {
            if (keyerBound) {
                usbif4cwClose();
                UnloadKeyer();
            }
            form.Edit1->setReadOnly(false);
            // A clear or a mode switch during the playback withdrew the
            // conversion: it stays withdrawn.
            const bool cleared = form.clearedDuringPlayback_;
            form.Label2->setText(cleared ? QString() : savedLabel);
            ShowFromStart(form.Edit1, cleared ? QString() : savedInput);
            Playing = false;
            form.SetPlayButtons(form.playButtonsAfterPlayback_ && !cleared);
        }
    } ending{*this, savedLabel, savedInput, keyerBound};

    std::string played = ToCp932(savedLabel);
    if (TableIsOpen())
        CloseTable();
    const int index = SelectedLanguage();
    if (index < 0) {
        ShowMessage("言語が指定されていません！", kAppCaption, MessageIcon::Warning);
        return;
    }
    if (!OpenLanguageTable(index))
        return;
    CodeEntry sign;
    ReadEntry(sign, 1);
    QString inputCopy = savedInput;
    if (PlayFlg) {
        const std::string startSign = EntryCode(sign);
        ReadEntry(sign, 2);
        played = FramedText(played, startSign, EntryCode(sign));
        inputCopy = QString(9, QLatin1Char(' ')) + savedInput + QString(3, QLatin1Char(' '));
    }
    std::string labelCopy = played;
    Label2->setText(FromCp932(played));

    if (USBIF4CW) {
        if (!LoadKeyer()) {
            ShowMessage(kKeyerLoadError, kAppCaption, MessageIcon::Error);
            return;
        }
        if (usbif4cwOpen(0) != 0) {
            ShowMessage(kKeyerInitError, kAppCaption, MessageIcon::Error);
            usbif4cwClose();
            UnloadKeyer();
            return;
        }
        keyerBound = true;
    } else if (!Tone().Prepare()) {
        ShowMessage("サウンド出力デバイスが見つかりません！", kAppCaption, MessageIcon::Warning);
        return;
    }

    ToneKey toneKey(Tone());
    KeyerKey keyerKey;
    Key& key = USBIF4CW ? static_cast<Key&>(keyerKey) : static_cast<Key&>(toneKey);
    PlaybackHooks hooks;
    hooks.advanceInput = [&] {
        inputCopy.remove(0, 1);
        ShowFromStart(Edit1, inputCopy);
        QCoreApplication::processEvents();
    };
    hooks.advanceLabel = [&] {
        if (!labelCopy.empty())
            labelCopy.erase(0, 1);
        Label2->setText(FromCp932(labelCopy));
        QCoreApplication::processEvents();
    };
    PlayMorseText(played, TimingForLevel(PlayLevel), key, Tone(), WaitMilliseconds, hooks);
    if (keyerBound) {
        usbif4cwClose();
        UnloadKeyer();
        keyerBound = false;
    }
}

void TForm1::Button5Click() {
    QGuiApplication::clipboard()->setText(Label2->text());
}

void TForm1::ToolButton8Click() {
    if (Playing)
        return; // the recording would miss the playback that runs
    OpenModal(Form3, this);
}

void TForm1::ToolButton11Click() {
    // Showing the receive window starts a reception; another feature holding
    // the sound input refuses it before any window opens.
    if (Form4 && !Form4->isVisible() && !AcquireCapture(CaptureFeature::Receiver))
        return;
    for (QWidget* window : {static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form5)}) {
        if (!window)
            continue;
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void TForm1::ToolButton6Click() {
    OpenModal(Form2, this);
}

void TForm1::ToolButton12Click() {
    OpenModal(Form6, this);
}

void TForm1::CheckBox1Click() {
    Button2Click();
    if (CheckBox1->isChecked()) {
        Edit1->setInputMode(ImeLineEdit::InputMode::HalfWidthKatakana);
        CheckBox2->setEnabled(false);
    } else {
        Edit1->setInputMode(ImeLineEdit::InputMode::Closed);
        CheckBox2->setEnabled(true);
    }
    Edit1->setFocus();
    DisablePlayButtons();
}

void TForm1::CheckBox2Click() {
    Button2Click();
    const bool realTime = CheckBox2->isChecked();
    CheckBox1->setEnabled(!realTime);
    ToolButton1->setEnabled(!realTime);
    ToolButton2->setEnabled(!realTime);
    Edit1->setFocus();
    DisablePlayButtons();
}

void TForm1::Edit1Change() {
    if (CheckBox2->isChecked()) {
        RealTimeRun();
        return;
    }
    // Editing withdraws a finished conversion, but not the scrolling of the
    // field during playback.
    if (Playing)
        return;
    Label2->clear();
    DisablePlayButtons();
}

// One run of the real-time conversion: the typed text is looked up as one
// character, added to the output, removed from the field and sounded at once.
// Clearing the field runs this handler once more, nested, with the field empty;
// the nested run sounds nothing and waits the closing pause. No messages are
// pumped, so the label shows its new text after the run.
void TForm1::RealTimeRun() {
    const QString text = Edit1->text();
    const bool typed = !text.isEmpty();
    bool keyerBound = false;
    // However the run ends, a keyer it opened is closed and freed.
    struct Release {
        bool& keyerBound;
        ~Release() {
            if (keyerBound) {
                usbif4cwClose();
                UnloadKeyer();
            }
        }
    } release{keyerBound};

    if (USBIF4CW) {
        if (!LoadKeyer()) {
            if (typed) {
                ShowMessage(kKeyerLoadError, kAppCaption, MessageIcon::Error);
                Edit1->clear();
            }
            return;
        }
        keyerBound = true;
        if (usbif4cwOpen(0) != 0 && typed) {
            ShowMessage(kKeyerInitError, kAppCaption, MessageIcon::Error);
            usbif4cwClose();
            keyerBound = false;
            Edit1->clear(); // the nested run, while this run still holds its load
            UnloadKeyer();
            return;
        }
    } else if (typed && !Tone().Prepare()) {
        ShowMessage("サウンド出力デバイスが見つかりません！", kAppCaption, MessageIcon::Warning);
        Edit1->clear();
        return;
    }
    const PlaybackTiming timing = TimingForLevel(PlayLevel);
    const int closingPause_ms = timing.dash_ms - timing.unit_ms;

    const int index = SelectedLanguage();
    std::vector<std::string> codes; // one, or the parts an operator sends (ガ: カ, ゛)
    if (typed) {
        if (index < 0) {
            ShowMessage("変換に使用するファイルが指定されていません！", kAppCaption,
                        MessageIcon::Warning);
            Edit1->clear();
            return;
        }
        if (!OpenLanguageTable(index)) {
            Edit1->clear();
            return;
        }
        codes = TypedCharacterCodes(ToCp932TextChars(text), OpenTableLookup());
    }
    if (typed) {
        Label2->setText(Label2->text() + text);
        Edit1->clear();
    }
    ToneKey toneKey(Tone());
    KeyerKey keyerKey;
    Key& key = USBIF4CW ? static_cast<Key&>(keyerKey) : static_cast<Key&>(toneKey);
    for (std::size_t part = 0; part < codes.size(); ++part) {
        // Each further part sounds as if typed on its own: the pause of the run
        // that clearing the field would cause, the code, the closing pause.
        if (part > 0)
            WaitMilliseconds(closingPause_ms);
        KeyCode(codes[part], timing, key, WaitMilliseconds);
        WaitMilliseconds(closingPause_ms);
    }
    if (codes.empty())
        WaitMilliseconds(closingPause_ms);
}

void TForm1::Edit1KeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Button1Click();
}
