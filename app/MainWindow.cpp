#include "MainWindow.h"

#include "TableEditorDialog.h"
#include "CaptureOwner.h"
#include "Cp932Codec.h"
#include "CodeTable.h"
#include "SoundOptionsDialog.h"
#include "Fonts.h"
#include "WindowSetup.h"
#include "Help.h"
#include "ImeLineEdit.h"
#include "KeyerKey.h"
#include "Messages.h"
#include "ModalRunner.h"
#include "MorseConversion.h"
#include "MorsePlayer.h"
#include "RecorderDialog.h"
#include "Settings.h"
#include "ReceiveWindow.h"
#include "DecodeWindow.h"
#include "ToneOutput.h"
#include "Wait.h"
#include "KeyerLibrary.h"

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

MainWindow* Form1 = nullptr;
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
template <typename Form> void openModal(Form*& global, QWidget* owner) {
    global = new Form(owner);
    Form* const dialog = global;
    struct Release {
        Form* dialog;
        ~Release() { dialog->deleteLater(); }
    } release{dialog};
    runModal(*dialog);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setUpForm(*this, QStringLiteral("Telvane Ver.4.01"), 438, 178, Border::Fixed);
    setWindowIcon(svgIcon(QStringLiteral(":/icons/telvane.svg"), 64));
    createControls();
    FormCreate();
}

MainWindow::~MainWindow() = default;

QToolButton* MainWindow::addToolButton(const char* name, const char* hint, int imageIndex,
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

void MainWindow::createControls() {
    for (const char* file : kImageFiles)
        ImageList1.push_back(
            svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)), 16));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, 438, 29);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->layout()->setSpacing(0);
    ToolButton1 = addToolButton("ToolButton1", "クリア", 0, true);
    ToolButton2 = addToolButton("ToolButton2", "変換", 1, true);
    ToolButton3 = addToolButton("ToolButton3", "モールス再生", 2, false);
    ToolButton8 = addToolButton("ToolButton8", "録音", 6, false);
    ToolButton11 = addToolButton("ToolButton11", "CW受信", 7, true);
    ToolButton4 = addToolButton("ToolButton4", "コピー", 3, true);
    ToolButton6 = addToolButton("ToolButton6", "サウンドオプション", 5, true);
    ToolButton12 = addToolButton("ToolButton12", "CWDataBase", 8, true);
    ToolButton5 = addToolButton("ToolButton5", "ヘルプ", 4, true);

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
    Edit1->setFont(fixedFont(16));
    Edit1->setUpperCase(true);
    Edit1->setInputMode(ImeLineEdit::InputMode::Closed);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 152, 393, 16);
    Label2->setFont(fixedFont(16));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(Edit1, CheckBox1);
    setTabOrder(CheckBox1, ToolBar1);
    setTabOrder(ToolBar1, CheckBox2);
    setTabOrder(CheckBox2, ListBox1);
    Edit1->setFocus(); // the first of the tab order has the focus when the window shows

    connect(ToolButton1, &QToolButton::clicked, this, &MainWindow::Button2Click);
    connect(ToolButton2, &QToolButton::clicked, this, &MainWindow::Button1Click);
    connect(ToolButton3, &QToolButton::clicked, this, &MainWindow::Button4Click);
    connect(ToolButton8, &QToolButton::clicked, this, &MainWindow::ToolButton8Click);
    connect(ToolButton11, &QToolButton::clicked, this, &MainWindow::ToolButton11Click);
    connect(ToolButton4, &QToolButton::clicked, this, &MainWindow::Button5Click);
    connect(ToolButton6, &QToolButton::clicked, this, &MainWindow::ToolButton6Click);
    connect(ToolButton12, &QToolButton::clicked, this, &MainWindow::ToolButton12Click);
    connect(ToolButton5, &QToolButton::clicked, this, &MainWindow::Button3Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &MainWindow::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &MainWindow::CheckBox2Click);
    connect(Edit1, &QLineEdit::textChanged, this, &MainWindow::Edit1Change);
    connect(Edit1, &ImeLineEdit::keyDown, this, [this](int key) { Edit1KeyDown(key); });
}

void MainWindow::FormCreate() {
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
    loadSettings(QDir::currentPath().toStdString());
}

void MainWindow::FormClose() {
    // Closing the main window ends the program, a reception included: its
    // capture ends and the device is released, with no decode and no box.
    if (Form4)
        Form4->endForExit();
    if (Form5)
        Form5->hide();
    LanguageFiles.clear();
    if (!saveSettings()) {
        const QString text = QStringLiteral("設定を保存できませんでした：%1")
                                 .arg(QString::fromStdString(settingsPath()));
        showMessage(text.toStdString(), kAppCaption, MessageIcon::Error);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        centreOnScreen(*this);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The output label is anchored left, top and right.
    Label2->resize(width() - 24 - 21, Label2->height());
}

bool openLanguageTable(int index) {
    if (tableIsOpen())
        closeTable();
    return !openTable(QFile::encodeName(LanguageFiles.at(index)).toStdString());
}

int MainWindow::selectedLanguage() const {
    return selectedRow(*ListBox1);
}

void MainWindow::setPlayButtons(bool playEnabled) {
    // While a playback runs both stay disabled; its end sets them.
    if (Playing) {
        playButtonsAfterPlayback_ = playEnabled;
        return;
    }
    ToolButton3->setEnabled(playEnabled);
    ToolButton8->setEnabled(playEnabled && !USBIF4CW);
}

void MainWindow::disablePlayButtons() {
    // A clear during a playback is remembered for its end.
    if (Playing)
        clearedDuringPlayback_ = true;
    setPlayButtons(false);
}

void MainWindow::Button1Click() {
    const int index = selectedLanguage();
    if (index < 0) {
        showMessage("変換に使用するファイルが指定されていません！", kAppCaption,
                    MessageIcon::Warning);
        return;
    }
    if (!openLanguageTable(index))
        return;
    const QString text = Edit1->text();
    Label2->clear();
    if (!CheckBox1->isChecked()) {
        const std::string morse = textToMorse(toCp932TextChars(text), openTableLookup());
        Label2->setText(fromCp932(morse));
        if (!morse.empty())
            setPlayButtons(true);
    } else {
        Label2->setText(fromCp932(morseToText(toCp932Chars(text), openTableLookup())));
    }
}

void MainWindow::Button2Click() {
    Edit1->setText(QString());
    Label2->clear();
    Edit1->setFocus();
    disablePlayButtons();
}

void MainWindow::Button3Click() {
    showHelpContents(this);
}

namespace {

// Shows a shortened text from its first character.
void showFromStart(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

} // namespace

void MainWindow::Button4Click() {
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
        MainWindow& form;
        const QString& savedLabel;
        const QString& savedInput;
        bool& keyerBound;
        ~Ending() {
            if (keyerBound) {
                usbif4cwClose();
                unloadKeyer();
            }
            form.Edit1->setReadOnly(false);
            // A clear or a mode switch during the playback withdrew the
            // conversion: it stays withdrawn.
            const bool cleared = form.clearedDuringPlayback_;
            form.Label2->setText(cleared ? QString() : savedLabel);
            showFromStart(form.Edit1, cleared ? QString() : savedInput);
            Playing = false;
            form.setPlayButtons(form.playButtonsAfterPlayback_ && !cleared);
        }
    } ending{*this, savedLabel, savedInput, keyerBound};

    std::string played = toCp932(savedLabel);
    if (tableIsOpen())
        closeTable();
    const int index = selectedLanguage();
    if (index < 0) {
        showMessage("言語が指定されていません！", kAppCaption, MessageIcon::Warning);
        return;
    }
    if (!openLanguageTable(index))
        return;
    CodeEntry sign;
    readEntry(sign, 1);
    QString inputCopy = savedInput;
    if (PlayFlg) {
        const std::string startSign = entryCode(sign);
        readEntry(sign, 2);
        played = framedText(played, startSign, entryCode(sign));
        inputCopy = QString(9, QLatin1Char(' ')) + savedInput + QString(3, QLatin1Char(' '));
    }
    std::string labelCopy = played;
    Label2->setText(fromCp932(played));

    if (USBIF4CW) {
        if (!loadKeyer()) {
            showMessage(kKeyerLoadError, kAppCaption, MessageIcon::Error);
            return;
        }
        if (usbif4cwOpen(0) != 0) {
            showMessage(kKeyerInitError, kAppCaption, MessageIcon::Error);
            usbif4cwClose();
            unloadKeyer();
            return;
        }
        keyerBound = true;
    } else if (!tone().prepare()) {
        showMessage("サウンド出力デバイスが見つかりません！", kAppCaption, MessageIcon::Warning);
        return;
    }

    ToneKey toneKey(tone());
    KeyerKey keyerKey;
    Key& key = USBIF4CW ? static_cast<Key&>(keyerKey) : static_cast<Key&>(toneKey);
    PlaybackHooks hooks;
    hooks.advanceInput = [&] {
        inputCopy.remove(0, 1);
        showFromStart(Edit1, inputCopy);
        QCoreApplication::processEvents();
    };
    hooks.advanceLabel = [&] {
        if (!labelCopy.empty())
            labelCopy.erase(0, 1);
        Label2->setText(fromCp932(labelCopy));
        QCoreApplication::processEvents();
    };
    playMorseText(played, timingForLevel(PlayLevel), key, tone(), waitMilliseconds, hooks);
    if (keyerBound) {
        usbif4cwClose();
        unloadKeyer();
        keyerBound = false;
    }
}

void MainWindow::Button5Click() {
    QGuiApplication::clipboard()->setText(Label2->text());
}

void MainWindow::ToolButton8Click() {
    if (Playing)
        return; // the recording would miss the playback that runs
    openModal(Form3, this);
}

void MainWindow::ToolButton11Click() {
    // Showing the receive window starts a reception; another feature holding
    // the sound input refuses it before any window opens.
    if (Form4 && !Form4->isVisible() && !acquireCapture(CaptureFeature::Receiver))
        return;
    for (QWidget* window : {static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form5)}) {
        if (!window)
            continue;
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void MainWindow::ToolButton6Click() {
    openModal(Form2, this);
}

void MainWindow::ToolButton12Click() {
    openModal(Form6, this);
}

void MainWindow::CheckBox1Click() {
    Button2Click();
    if (CheckBox1->isChecked()) {
        Edit1->setInputMode(ImeLineEdit::InputMode::HalfWidthKatakana);
        CheckBox2->setEnabled(false);
    } else {
        Edit1->setInputMode(ImeLineEdit::InputMode::Closed);
        CheckBox2->setEnabled(true);
    }
    Edit1->setFocus();
    disablePlayButtons();
}

void MainWindow::CheckBox2Click() {
    Button2Click();
    const bool realTime = CheckBox2->isChecked();
    CheckBox1->setEnabled(!realTime);
    ToolButton1->setEnabled(!realTime);
    ToolButton2->setEnabled(!realTime);
    Edit1->setFocus();
    disablePlayButtons();
}

void MainWindow::Edit1Change() {
    if (CheckBox2->isChecked()) {
        realTimeRun();
        return;
    }
    // Editing withdraws a finished conversion, but not the scrolling of the
    // field during playback.
    if (Playing)
        return;
    Label2->clear();
    disablePlayButtons();
}

// One run of the real-time conversion: the typed text is looked up as one
// character, added to the output, removed from the field and sounded at once.
// Clearing the field runs this handler once more, nested, with the field empty;
// the nested run sounds nothing and waits the closing pause. No messages are
// pumped, so the label shows its new text after the run.
void MainWindow::realTimeRun() {
    const QString text = Edit1->text();
    const bool typed = !text.isEmpty();
    bool keyerBound = false;
    // However the run ends, a keyer it opened is closed and freed.
    struct Release {
        bool& keyerBound;
        ~Release() {
            if (keyerBound) {
                usbif4cwClose();
                unloadKeyer();
            }
        }
    } release{keyerBound};

    if (USBIF4CW) {
        if (!loadKeyer()) {
            if (typed) {
                showMessage(kKeyerLoadError, kAppCaption, MessageIcon::Error);
                Edit1->clear();
            }
            return;
        }
        keyerBound = true;
        if (usbif4cwOpen(0) != 0 && typed) {
            showMessage(kKeyerInitError, kAppCaption, MessageIcon::Error);
            usbif4cwClose();
            keyerBound = false;
            Edit1->clear(); // the nested run, while this run still holds its load
            unloadKeyer();
            return;
        }
    } else if (typed && !tone().prepare()) {
        showMessage("サウンド出力デバイスが見つかりません！", kAppCaption, MessageIcon::Warning);
        Edit1->clear();
        return;
    }
    const PlaybackTiming timing = timingForLevel(PlayLevel);
    const int closingPause_ms = timing.dash_ms - timing.unit_ms;

    const int index = selectedLanguage();
    std::vector<std::string> codes; // one, or the parts an operator sends (ガ: カ, ゛)
    if (typed) {
        if (index < 0) {
            showMessage("変換に使用するファイルが指定されていません！", kAppCaption,
                        MessageIcon::Warning);
            Edit1->clear();
            return;
        }
        if (!openLanguageTable(index)) {
            Edit1->clear();
            return;
        }
        codes = typedCharacterCodes(toCp932TextChars(text), openTableLookup());
    }
    if (typed) {
        Label2->setText(Label2->text() + text);
        Edit1->clear();
    }
    ToneKey toneKey(tone());
    KeyerKey keyerKey;
    Key& key = USBIF4CW ? static_cast<Key&>(keyerKey) : static_cast<Key&>(toneKey);
    for (std::size_t part = 0; part < codes.size(); ++part) {
        // Each further part sounds as if typed on its own: the pause of the run
        // that clearing the field would cause, the code, the closing pause.
        if (part > 0)
            waitMilliseconds(closingPause_ms);
        keyCode(codes[part], timing, key, waitMilliseconds);
        waitMilliseconds(closingPause_ms);
    }
    if (codes.empty())
        waitMilliseconds(closingPause_ms);
}

void MainWindow::Edit1KeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Button1Click();
}
