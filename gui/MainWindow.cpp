#include "gui/MainWindow.h"

#include "core/codetable/CodeTable.h"
#include "core/codetable/LoadedTable.h"
#include "core/conversion/MorseConversion.h"
#include "core/playback/MorsePlayer.h"
#include "core/seams/Messages.h"
#include "core/seams/Wait.h"
#include "core/settings/Settings.h"
#include "core/sound/ToneOutput.h"
#include "gui/LanguageList.h"
#include "gui/TableSwitchBox.h"
#include "gui/Transmission.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/EventWait.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/ImeLineEdit.h"
#include "platform/desktop/TerminationSignal.h"
#include "platform/desktop/WindowSetup.h"
#include "platform/usbkeyer/KeyerLibrary.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace telvane {

namespace {

// The window opens with room for three lines of output and can grow; the
// output wraps and scrolls within its area.
constexpr int kDesignWidth = 438;
constexpr int kDesignHeight = 214;
constexpr int kToolButtonWidth = 23;
constexpr int kToolButtonHeight = 22;
constexpr int kImageCount = 10;
const char* const kImageFiles[kImageCount] = {"0-clear",    "1-convert", "2-play",   "3-copy",
                                              "4-help",     "5-options", "6-record", "7-receive",
                                              "8-database", "9-practice"};

} // namespace

MainWindow::MainWindow(Settings& settings, CodeTable& table, const LanguageList& languages,
                       KeyerLibrary& keyer, QWidget* parent)
    : QWidget(parent), settings_(settings), table_(table), languages_(languages), keyer_(keyer) {
    setWaitFunction(nullptr);
    setObjectName(QStringLiteral("mainWindow"));
    setUpWindow(*this, QStringLiteral("Telvane Ver.4.01"), kDesignWidth, kDesignHeight,
                Border::Sizeable);
    setMinimumSize(kDesignWidth, kDesignHeight);
    setWindowIcon(svgIcon(QStringLiteral(":/icons/telvane.svg"), 64));
    createControls();
    showLanguages();
}

MainWindow::~MainWindow() = default;

void MainWindow::setToneOutput(ToneOutput* tone) {
    tone_ = tone ? tone : &noTone_;
}

void MainWindow::setWaitFunction(WaitFunction wait) {
    // A wait of a test's virtual clock: the keyer is keyed at its ends, as no
    // thread on the real clock can follow it.
    keyerOnThread_ = !wait;
    if (wait) {
        wait_ = std::move(wait);
        return;
    }
    // The waits handle every event (a typed character holds back the user's
    // input meanwhile); the key goes up at its time whatever a handler does.
    wait_ = [this](int ms) { waitHandlingEvents(ms, [this] { return stopRequested(); }); };
}

void MainWindow::stopSounding() {
    stopRequested_ = true;
    // At once, not when the wait that runs now sees the request: what the
    // window's closing does next (saving the settings) must not prolong a tone.
    if (sounding_)
        sounding_->silence();
}

bool MainWindow::stopRequested() const {
    return stopRequested_ || terminationRequested();
}

QToolButton* MainWindow::addToolButton(const char* name, const char* hint, int imageIndex,
                                       bool enabled) {
    auto* button = new QToolButton(toolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    // A screen reader names the button by its caption; the picture has none.
    button->setAccessibleName(QString::fromUtf8(hint));
    button->setIcon(toolIcons_[static_cast<std::size_t>(imageIndex)]);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
    button->setAutoRaise(true);
    button->setEnabled(enabled);
    toolBar->addWidget(button);
    return button;
}

QPoint MainWindow::toolButtonsEnd() const {
    return practiceButton->mapTo(this, practiceButton->rect().bottomRight());
}

void MainWindow::createControls() {
    for (const char* file : kImageFiles)
        toolIcons_.push_back(
            svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)), 16));

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setGeometry(0, 0, 438, 29);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setContentsMargins(0, 0, 0, 0);
    toolBar->layout()->setSpacing(0);
    clearButton = addToolButton("clearButton", "クリア", 0, true);
    convertButton = addToolButton("convertButton", "変換", 1, true);
    playButton = addToolButton("playButton", "モールス再生", 2, false);
    recordButton = addToolButton("recordButton", "録音", 6, false);
    receiveButton = addToolButton("receiveButton", "CW受信", 7, true);
    copyButton = addToolButton("copyButton", "コピー", 3, true);
    soundOptionsButton = addToolButton("soundOptionsButton", "サウンドオプション", 5, true);
    tableEditorButton = addToolButton("tableEditorButton", "CWDataBase", 8, true);
    helpButton = addToolButton("helpButton", "ヘルプ", 4, true);
    // After the designed row, which ends with help.
    practiceButton = addToolButton("practiceButton", "練習", 9, true);

    languageLabel = new QLabel(QStringLiteral("言語"), this);
    languageLabel->setObjectName(QStringLiteral("languageLabel"));
    languageLabel->setGeometry(24, 40, 24, 12);

    languageList = new QListWidget(this);
    languageList->setObjectName(QStringLiteral("languageList"));
    languageList->setGeometry(24, 56, 121, 81);
    languageList->setSelectionMode(QAbstractItemView::SingleSelection);
    languageList->setUniformItemSizes(true);

    morseToTextCheck = new QCheckBox(QStringLiteral("CW→文に変換"), this);
    morseToTextCheck->setObjectName(QStringLiteral("morseToTextCheck"));
    morseToTextCheck->setGeometry(160, 64, 105, 17);

    realTimeCheck = new QCheckBox(QStringLiteral("リアルタイム変換"), this);
    realTimeCheck->setObjectName(QStringLiteral("realTimeCheck"));
    realTimeCheck->setGeometry(304, 64, 113, 17);

    tableSwitch =
        new TableSwitchBox(this, languages_, settings_.mainSwitch, QStringLiteral("main"));
    tableSwitch->check->setGeometry(160, 37, 136, 17);
    tableSwitch->tableChoice->setGeometry(304, 35, 113, 20);

    inputLabel = new QLabel(QStringLiteral("変換元文字列"), this);
    inputLabel->setObjectName(QStringLiteral("inputLabel"));
    inputLabel->setGeometry(160, 104, 72, 12);

    inputEdit = new ImeLineEdit(this);
    inputEdit->setObjectName(QStringLiteral("inputEdit"));
    inputEdit->setGeometry(240, 98, 177, 24);
    inputEdit->setFont(fixedFont(16));
    inputEdit->setUpperCase(true);
    inputEdit->setInputMode(ImeLineEdit::InputMode::Closed);

    outputArea = new QScrollArea(this);
    outputArea->setObjectName(QStringLiteral("outputArea"));
    outputArea->setGeometry(24, 146, 393, kDesignHeight - 146 - 8);
    outputArea->setWidgetResizable(true);
    outputArea->setFrameShape(QFrame::NoFrame);
    outputArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outputArea->setAccessibleName(QStringLiteral("変換結果"));
    outputArea->viewport()->setAccessibleName(QStringLiteral("変換結果"));
    outputLabel = new QLabel;
    outputLabel->setObjectName(QStringLiteral("outputLabel"));
    outputLabel->setFont(fixedFont(16));
    outputLabel->setTextFormat(Qt::PlainText);
    outputLabel->setWordWrap(true);
    outputLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its text is its accessible name; the description says what it is.
    outputLabel->setAccessibleDescription(QStringLiteral("変換結果"));
    outputArea->setWidget(outputLabel);

    languageList->setAccessibleName(languageLabel->text());
    inputEdit->setAccessibleName(inputLabel->text());
    toolBar->setAccessibleName(QStringLiteral("ツールバー"));
    anchors_ = Anchors(QSize(kDesignWidth, kDesignHeight));
    anchors_.add(toolBar, Anchors::Left | Anchors::Top | Anchors::Right);
    anchors_.add(outputArea, Anchors::All);

    setTabOrder(inputEdit, morseToTextCheck);
    setTabOrder(morseToTextCheck, toolBar);
    setTabOrder(toolBar, realTimeCheck);
    setTabOrder(realTimeCheck, tableSwitch->check);
    setTabOrder(tableSwitch->check, tableSwitch->tableChoice);
    setTabOrder(tableSwitch->tableChoice, languageList);
    inputEdit->setFocus(); // the first of the tab order has the focus when the window shows

    connect(clearButton, &QToolButton::clicked, this, &MainWindow::clear);
    connect(convertButton, &QToolButton::clicked, this, &MainWindow::convert);
    connect(playButton, &QToolButton::clicked, this, &MainWindow::play);
    connect(recordButton, &QToolButton::clicked, this, &MainWindow::openRecorder);
    connect(receiveButton, &QToolButton::clicked, this, &MainWindow::openReceiveWindows);
    connect(copyButton, &QToolButton::clicked, this, &MainWindow::copyOutput);
    connect(soundOptionsButton, &QToolButton::clicked, this, &MainWindow::openSoundOptions);
    connect(tableEditorButton, &QToolButton::clicked, this, &MainWindow::openTableEditor);
    connect(practiceButton, &QToolButton::clicked, this, &MainWindow::practiceRequested);
    connect(helpButton, &QToolButton::clicked, this, &MainWindow::showHelp);
    connect(morseToTextCheck, &QCheckBox::toggled, this, &MainWindow::onMorseToTextToggled);
    connect(realTimeCheck, &QCheckBox::toggled, this, &MainWindow::onRealTimeToggled);
    connect(inputEdit, &QLineEdit::textChanged, this, &MainWindow::onInputChanged);
    connect(inputEdit, &ImeLineEdit::keyDown, this, [this](int key) { onInputKeyDown(key); });
    // Typing with other tables begins again in the selected one.
    connect(tableSwitch, &TableSwitchBox::changed, this,
            [this] { typingTable_ = TableInUse::Selected; });
    connect(languageList, &QListWidget::currentRowChanged, this,
            [this] { typingTable_ = TableInUse::Selected; });
}

void MainWindow::showLanguages() {
    // Rows as high as the font needs (a fixed 12 pixels cut off the
    // descenders of a name like "qrpjy").
    languageList->addItems(languages_.names());
    if (languageList->count() > 0)
        languageList->setCurrentRow(0);
    // A language chosen by the user that is no table says so at once, and its
    // play stays disabled.
    connect(languageList, &QListWidget::itemSelectionChanged, this, [this] {
        const int index = selectedLanguage();
        if (index >= 0 && !languages_.checkReadable(index))
            setPlayButtons(false);
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    stopSounding(); // the program ends: nothing may go on sounding or keying
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    stopRequested_ = false;
    if (!centred_) {
        centred_ = true;
        centreOnScreen(*this);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors_.apply(size());
}

bool MainWindow::openLanguageTable(int index) {
    return languages_.openTable(table_, index);
}

bool MainWindow::loadSwitchTable(int index, LoadedTable& loaded, SwitchTable& table,
                                 const SwitchTable*& use) {
    std::string problem;
    switch (tableSwitch->load(index, loaded, problem)) {
    case TableSwitchBox::Use::None:
        use = nullptr;
        return true;
    case TableSwitchBox::Use::Loaded:
        table = switchTableOf(loaded);
        use = &table;
        return true;
    case TableSwitchBox::Use::Failed:
        break;
    }
    showMessage(problem, kAppCaption, MessageIcon::Warning);
    return false;
}

int MainWindow::selectedLanguage() const {
    return selectedRow(*languageList);
}

void MainWindow::setPlayButtons(bool playEnabled) {
    // While a playback runs both stay disabled; its end sets them.
    if (playing_) {
        playButtonsAfterPlayback_ = playEnabled;
        return;
    }
    playButton->setEnabled(playEnabled);
    recordButton->setEnabled(playEnabled && !settings_.useKeyer);
}

void MainWindow::disablePlayButtons() {
    // A clear during a playback is remembered for its end.
    if (playing_)
        clearedDuringPlayback_ = true;
    setPlayButtons(false);
}

void MainWindow::convert() {
    const int index = selectedLanguage();
    if (index < 0) {
        showMessage("変換に使用するファイルが指定されていません！", kAppCaption,
                    MessageIcon::Warning);
        return;
    }
    if (!openLanguageTable(index))
        return;
    LoadedTable loaded;
    SwitchTable switchTable;
    const SwitchTable* switching = nullptr;
    if (!loadSwitchTable(index, loaded, switchTable, switching))
        return;
    const QString text = inputEdit->text();
    outputLabel->clear();
    QStringList missing; // what the table has nothing for, each once
    auto note = [&missing](const QString& item) {
        if (!missing.contains(item))
            missing.append(item);
    };
    if (!morseToTextCheck->isChecked()) {
        std::vector<qsizetype> starts;
        const Cp932Chars chars = toCp932TextChars(text, &starts);
        const std::string morse = textToMorse(
            chars, tableLookup(table_), switching, [&](std::size_t first, std::size_t count) {
                note(text.mid(starts[first], starts[first + count] - starts[first]));
            });
        outputLabel->setText(fromCp932(morse));
        // Spaces alone sound nothing: play stays disabled for them.
        if (!morse.empty())
            setPlayButtons(hasSymbols(morse));
        if (!missing.isEmpty())
            reportMissing(index, "にない文字は変換できません", missing);
    } else {
        // A code either table lacks is one the text in use lacks.
        auto noting = [&note](TableLookup lookup) {
            return [&note, lookup = std::move(lookup)](const std::string& key,
                                                       std::int32_t direction) {
                std::string found = lookup(key, direction);
                if (found.empty())
                    note(fromCp932(key));
                return found;
            };
        };
        SwitchTable notingSwitch;
        if (switching) {
            notingSwitch = *switching;
            notingSwitch.lookup = noting(switching->lookup);
        }
        outputLabel->setText(fromCp932(morseToText(toCp932Chars(text), noting(tableLookup(table_)),
                                                   switching ? &notingSwitch : nullptr)));
        if (!missing.isEmpty())
            reportMissing(index, "にない符号は変換できません", missing);
    }
}

void MainWindow::reportMissing(int language, const char* what, const QStringList& missing) {
    // Named as the command line names them, a few at most.
    constexpr qsizetype kNamed = 10;
    QString named = missing.mid(0, kNamed).join(QLatin1Char(' '));
    if (missing.size() > kNamed)
        named += QStringLiteral(" ほか%1個").arg(missing.size() - kNamed);
    const QString table = language >= 0 && language < languageList->count()
                              ? languageList->item(language)->text()
                              : QString();
    const QString message =
        QStringLiteral("符号表（%1）%2：%3").arg(table, QString::fromUtf8(what), named);
    showMessage(message.toStdString(), kAppCaption, MessageIcon::Warning);
}

void MainWindow::clear() {
    typingTable_ = TableInUse::Selected;
    inputEdit->setText(QString());
    outputLabel->clear();
    inputEdit->setFocus();
    disablePlayButtons();
}

void MainWindow::showHelp() {
    emit helpRequested();
}

namespace {

// Shows a shortened text from its first character.
void showFromStart(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

} // namespace

void MainWindow::play() {
    if (playing_)
        return; // one playback at a time
    // A logging program's text sounds on the same key: it is not cut into.
    if (arbiter_ && !arbiter_->take(keying::KeyArbiter::Holder::Window)) {
        showMessage("ロガーからの送信中です。送信が終わってから再生してください。", kAppCaption,
                    MessageIcon::Warning);
        return;
    }
    inputEdit->setReadOnly(true);
    playing_ = true;
    clearedDuringPlayback_ = false;
    // Play and record are disabled while the playback runs; at its end both
    // take the state that the label then calls for.
    playButtonsAfterPlayback_ = playButton->isEnabled();
    playButton->setEnabled(false);
    recordButton->setEnabled(false);

    const QString savedLabel = outputLabel->text();
    const QString savedInput = inputEdit->text();
    // However the command ends, by its own failure ending or an error raised on
    // the way, the texts come back, the field is writable and the flag is clear.
    struct Ending {
        MainWindow& window;
        const QString& savedLabel;
        const QString& savedInput;
        ~Ending() {
            // A logging program's text that waited sounds now.
            if (window.arbiter_)
                window.arbiter_->release(keying::KeyArbiter::Holder::Window);
            window.inputEdit->setReadOnly(false);
            // A clear or a mode switch during the playback withdrew the
            // conversion: it stays withdrawn.
            const bool cleared = window.clearedDuringPlayback_;
            window.outputLabel->setText(cleared ? QString() : savedLabel);
            showFromStart(window.inputEdit, cleared ? QString() : savedInput);
            window.playing_ = false;
            window.setPlayButtons(window.playButtonsAfterPlayback_ && !cleared);
        }
    } ending{*this, savedLabel, savedInput};

    std::string played = toCp932(savedLabel);
    if (table_.isOpen())
        table_.close();
    const int index = selectedLanguage();
    if (index < 0) {
        showMessage("言語が指定されていません！", kAppCaption, MessageIcon::Warning);
        return;
    }
    if (!openLanguageTable(index))
        return;
    CodeEntry sign;
    table_.readEntry(sign, 1);
    QString inputCopy = savedInput;
    if (settings_.framePlayback) {
        const std::string startSign = entryCode(sign);
        table_.readEntry(sign, 2);
        played = framedText(played, startSign, entryCode(sign));
        inputCopy = QString(9, QLatin1Char(' ')) + savedInput + QString(3, QLatin1Char(' '));
    }
    std::string labelCopy = played;
    outputLabel->setText(fromCp932(played));

    Transmission transmission(
        settings_.useKeyer ? Transmission::Output::Keyer : Transmission::Output::Tone, *tone_,
        keyer_, timingForLevel(settings_.playLevel), wait_, [this] { return stopRequested(); },
        keyerOnThread_ ? Transmission::KeyerTiming::Thread : Transmission::KeyerTiming::Waits);
    switch (transmission.bind()) {
    case Transmission::Binding::Ready:
        break;
    case Transmission::Binding::KeyerNotLoaded:
        showMessage(keyerFailureMessage(kKeyerLoadError, keyer_), kAppCaption, MessageIcon::Error);
        return;
    case Transmission::Binding::KeyerNotOpened:
        showMessage(keyerFailureMessage(kKeyerInitError, keyer_), kAppCaption, MessageIcon::Error);
        return;
    case Transmission::Binding::NoToneDevice:
        showMessage("サウンド出力デバイスが見つかりません！", kAppCaption, MessageIcon::Warning);
        return;
    }

    PlaybackHooks hooks;
    hooks.advanceInput = [&] {
        inputCopy.remove(0, 1);
        showFromStart(inputEdit, inputCopy);
        QCoreApplication::processEvents();
    };
    hooks.advanceLabel = [&] {
        if (!labelCopy.empty())
            labelCopy.erase(0, 1);
        outputLabel->setText(fromCp932(labelCopy));
        QCoreApplication::processEvents();
    };
    const int stallsBefore = transmission.stalls();
    bool completed = false;
    {
        const QScopedValueRollback<Transmission*> sounding(sounding_, &transmission);
        completed = transmission.play(played, hooks);
    }
    transmission.release();
    if (transmission.toneLost())
        showMessage("再生中にサウンド出力が失われたため、再生を止めました。", kAppCaption,
                    MessageIcon::Warning);
    else if (completed && transmission.output() == Transmission::Output::Tone &&
             transmission.stalls() > stallsBefore)
        showMessage("再生中にサウンドサーバーが止まったため、符号が途切れたおそれがあります。",
                    kAppCaption, MessageIcon::Warning);
}

void MainWindow::copyOutput() {
    QGuiApplication::clipboard()->setText(outputLabel->text());
}

void MainWindow::openRecorder() {
    if (playing_)
        return; // the recording would miss the playback that runs
    emit recorderRequested();
}

void MainWindow::openReceiveWindows() {
    emit receiveRequested();
}

void MainWindow::openSoundOptions() {
    emit soundOptionsRequested();
}

void MainWindow::openTableEditor() {
    emit tableEditorRequested();
}

void MainWindow::updateRecordButton() {
    recordButton->setEnabled(!settings_.useKeyer && playButton->isEnabled());
}

void MainWindow::onMorseToTextToggled() {
    clear();
    if (morseToTextCheck->isChecked()) {
        inputEdit->setInputMode(ImeLineEdit::InputMode::HalfWidthKatakana);
        realTimeCheck->setEnabled(false);
    } else {
        inputEdit->setInputMode(ImeLineEdit::InputMode::Closed);
        realTimeCheck->setEnabled(true);
    }
    inputEdit->setFocus();
    disablePlayButtons();
}

void MainWindow::onRealTimeToggled() {
    keyerFailureReported_ = false;
    clear();
    const bool realTime = realTimeCheck->isChecked();
    morseToTextCheck->setEnabled(!realTime);
    clearButton->setEnabled(!realTime);
    convertButton->setEnabled(!realTime);
    inputEdit->setFocus();
    disablePlayButtons();
}

void MainWindow::onInputChanged() {
    if (realTimeCheck->isChecked()) {
        sendTypedCharacter();
        return;
    }
    // Editing withdraws a finished conversion, but not the scrolling of the
    // field during playback.
    if (playing_)
        return;
    outputLabel->clear();
    disablePlayButtons();
}

// One run of the real-time conversion: the typed text is looked up as one
// character, added to the output, removed from the field and sounded at once.
// Clearing the field runs this handler once more, nested, with the field empty;
// the nested run sounds nothing and waits the closing pause. No messages are
// pumped, so the label shows its new text after the run.
void MainWindow::sendTypedCharacter() {
    const QString text = inputEdit->text();
    const bool typed = !text.isEmpty();
    // A typed character while a logging program's text sounds on the same key
    // would cut into it.
    bool tookKey = false;
    if (typed && arbiter_) {
        // A run nested in another (a key typed while one sounds) leaves the key
        // to the outer run.
        const bool held = arbiter_->holder() == keying::KeyArbiter::Holder::Window;
        if (!arbiter_->take(keying::KeyArbiter::Holder::Window)) {
            showMessage("ロガーからの送信中です。送信が終わってから入力してください。", kAppCaption,
                        MessageIcon::Warning);
            inputEdit->clear();
            return;
        }
        tookKey = !held;
    }
    struct ReleaseKey {
        keying::KeyArbiter* arbiter;
        bool& took;
        ~ReleaseKey() {
            if (took)
                arbiter->release(keying::KeyArbiter::Holder::Window);
        }
    } releaseKey{arbiter_, tookKey};

    // However the run ends, a keyer it opened is closed and freed.
    Transmission transmission(
        settings_.useKeyer ? Transmission::Output::Keyer : Transmission::Output::Tone, *tone_,
        keyer_, timingForLevel(settings_.playLevel), wait_, [this] { return stopRequested(); },
        keyerOnThread_ ? Transmission::KeyerTiming::Thread : Transmission::KeyerTiming::Waits);
    // A keyer that fails is reported once, not at every key typed after it,
    // until it works again or the mode is switched on anew.
    auto reportKeyerFailure = [this](const char* message) {
        if (keyerFailureReported_)
            return;
        keyerFailureReported_ = true;
        showMessage(keyerFailureMessage(message, keyer_), kAppCaption, MessageIcon::Error);
    };
    switch (transmission.bind(typed)) {
    case Transmission::Binding::Ready:
        if (settings_.useKeyer && typed)
            keyerFailureReported_ = false;
        break;
    case Transmission::Binding::KeyerNotLoaded:
        if (typed) {
            reportKeyerFailure(kKeyerLoadError);
            inputEdit->clear();
        }
        return;
    case Transmission::Binding::KeyerNotOpened:
        if (typed) {
            reportKeyerFailure(kKeyerInitError);
            transmission.closeKeyer();
            inputEdit->clear(); // the nested run, while this run still holds its load
            return;
        }
        break;
    case Transmission::Binding::NoToneDevice:
        showMessage("サウンド出力デバイスが見つかりません！", kAppCaption, MessageIcon::Warning);
        inputEdit->clear();
        return;
    }
    // Keys typed while this one sounds are each their own run afterwards.
    const HeldUserInput held;

    const int index = selectedLanguage();
    // One, or the parts an operator sends (ガ: カ, ゛), after the sign that
    // switches tables when the character needs it.
    std::vector<std::string> codes;
    if (typed) {
        if (index < 0) {
            showMessage("変換に使用するファイルが指定されていません！", kAppCaption,
                        MessageIcon::Warning);
            inputEdit->clear();
            return;
        }
        if (!openLanguageTable(index)) {
            inputEdit->clear();
            return;
        }
        LoadedTable loaded;
        SwitchTable switchTable;
        const SwitchTable* switching = nullptr;
        if (!loadSwitchTable(index, loaded, switchTable, switching)) {
            inputEdit->clear();
            return;
        }
        // A character of the other table is preceded by the sign that goes
        // over to it: ホレ before the first kana, ラタ before the first letter.
        codes = typedCharacterCodes(toCp932TextChars(text), tableLookup(table_), switching,
                                    typingTable_);
        outputLabel->setText(outputLabel->text() + text);
        inputEdit->clear();
    }
    const QScopedValueRollback<Transmission*> sounding(sounding_, &transmission);
    transmission.sendCodes(codes);
}

void MainWindow::onInputKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        convert();
}

} // namespace telvane
