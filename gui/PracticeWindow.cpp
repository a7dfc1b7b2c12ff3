/*
 * Runs a Morse copying practice: it sounds a lesson, takes what the learner types and scores it
 * against what was sent. Choosing a table loads its course and stored progress, and from these the
 * settings are filled in. Starting a lesson plays it inside one long call whose waits handle
 * events, so typing, stopping and closing arrive while that call is still running. Three flags
 * order the steps: one says a lesson is sounding, one asks it to end, and one says there is
 * nothing left to mark. Marking follows a lesson heard to its end; it records the run, saves the
 * progress and redraws the result and the chart.
 */
#include "gui/PracticeWindow.h"

#include "core/conversion/MorseConversion.h"
#include "core/playback/PlannedTone.h"
#include "core/practice/FarnsworthTiming.h"
#include "core/seams/Messages.h"
#include "gui/LanguageList.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/EventWait.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/PaintedView.h"
#include "platform/desktop/WindowSetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <random>

namespace telvane {

namespace {

// Kinds in the order of the choice.
constexpr LessonKind kKinds[] = {LessonKind::Groups, LessonKind::Words, LessonKind::Calls,
                                 LessonKind::Contact};

// Text from the lesson and the score is held in CP932. It is converted first and escaped
// afterwards, so that a copied "<" or "&" shows as itself in the result instead of being read as
// markup.
QString html(const std::string& cp932) {
    return fromCp932(cp932).toHtmlEscaped();
}

} // namespace

PracticeWindow::PracticeWindow(const LanguageList& languages, QString folder, QWidget* parent)
    : QWidget(parent, Qt::Window), languages_(languages), folder_(std::move(folder)) {
    setObjectName(QStringLiteral("PracticeWindow"));
    setWindowTitle(QStringLiteral("練習"));
    createControls();
    // The table practised last (its progress file written last), else ENGLISH.
    int chosen =
        std::max(0, static_cast<int>(languages_.names().indexOf(QStringLiteral("ENGLISH"))));
    // Invalid until the first progress file is found, so that file is taken whatever its date. The
    // comparison is strict: of two files with the same time, the earlier table in the list stays
    // chosen.
    QDateTime latest;
    for (int i = 0; i < languages_.count(); ++i) {
        const QFileInfo progress(QDir(folder_).filePath(QString::fromStdString(
            practiceProgressFileName(languages_.fileNames()[i].toStdString()))));
        if (progress.isFile() && (!latest.isValid() || progress.lastModified() > latest)) {
            latest = progress.lastModified();
            chosen = i;
        }
    }
    // chosen is at least 0 even when there is no ENGLISH, because the -1 of indexOf is raised to
    // 0; with an empty list it would name no item.
    if (tableChoice->count() > 0)
        tableChoice->setCurrentIndex(chosen);
    // Needed although the choice is connected to selectTable: the signal comes on a change of
    // index only, and the first item became current before the connection was made. Without this
    // call, table 0 or an empty list would leave the course and the settings unloaded.
    selectTable(tableChoice->currentIndex());
    resize(760, 720);
    centreOnScreen(*this);
}

PracticeWindow::~PracticeWindow() = default;

void PracticeWindow::createControls() {
    tableChoice = new QComboBox(this);
    tableChoice->setObjectName(QStringLiteral("tableChoice"));
    tableChoice->addItems(languages_.names());
    lessonSpin = new QSpinBox(this);
    lessonSpin->setObjectName(QStringLiteral("lessonSpin"));
    // A single lesson until selectTable knows how long the course is.
    lessonSpin->setRange(kFirstLesson, kFirstLesson);
    lessonCharactersLabel = new QLabel(this);
    lessonCharactersLabel->setObjectName(QStringLiteral("lessonCharactersLabel"));
    lessonCharactersLabel->setFont(fixedFont(16));
    lessonCharactersLabel->setWordWrap(true);
    auto spin = [this](const char* name, int low, int high, int value, const char* suffix) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // The range goes before the value, because a spin box cuts a value to its current range.
        // With the default 0 to 99, a pitch of 700 would become 99 and then 300, the lowest
        // allowed here.
        box->setRange(low, high);
        box->setValue(value);
        box->setSuffix(QString::fromUtf8(suffix));
        return box;
    };
    wpmSpin = spin("wpmSpin", kMinPracticeWpm, kMaxPracticeWpm, 20, " WPM");
    farnsworthSpin = spin("farnsworthSpin", kMinPracticeWpm, kMaxPracticeWpm, 10, " WPM");
    pitchSpin = spin("pitchSpin", 300, 1500, 700, " Hz");
    pitchSpin->setSingleStep(10);
    minutesSpin = spin("minutesSpin", 1, 10, 1, " 分");
    kindChoice = new QComboBox(this);
    kindChoice->setObjectName(QStringLiteral("kindChoice"));
    // The entries stand in the order of kKinds, and the index of the choice is used directly as an
    // index into that array. A kind added or moved in one must be added or moved in the other.
    kindChoice->addItems({QStringLiteral("5文字ずつのランダム"), QStringLiteral("単語"),
                          QStringLiteral("コールサイン"), QStringLiteral("交信")});
    switchCheck = new QCheckBox(QStringLiteral("和文を交えた交信（ホレ／ラタ）"), this);
    switchCheck->setObjectName(QStringLiteral("switchCheck"));

    // Two columns of settings, so the marked copy has the room below.
    auto* settingsGrid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    auto* lessonRow = new QHBoxLayout;
    lessonRow->addWidget(lessonSpin);
    lessonRow->addWidget(lessonCharactersLabel, 1);
    settingsGrid->addWidget(label("コード表"), 0, 0);
    settingsGrid->addWidget(tableChoice, 0, 1);
    settingsGrid->addWidget(label("内容"), 0, 2);
    settingsGrid->addWidget(kindChoice, 0, 3);
    settingsGrid->addWidget(label("レッスン"), 1, 0);
    settingsGrid->addLayout(lessonRow, 1, 1);
    settingsGrid->addWidget(label("長さ"), 1, 2);
    settingsGrid->addWidget(minutesSpin, 1, 3);
    settingsGrid->addWidget(label("文字の速さ"), 2, 0);
    settingsGrid->addWidget(wpmSpin, 2, 1);
    settingsGrid->addWidget(label("実効速度（ファーンズワース）"), 2, 2);
    settingsGrid->addWidget(farnsworthSpin, 2, 3);
    settingsGrid->addWidget(label("音の高さ"), 3, 0);
    settingsGrid->addWidget(pitchSpin, 3, 1);
    settingsGrid->addWidget(switchCheck, 3, 2, 1, 2);
    settingsGrid->setColumnStretch(1, 1);
    settingsGrid->setColumnStretch(3, 1);

    startButton = new QPushButton(QStringLiteral("開始"), this);
    startButton->setObjectName(QStringLiteral("startButton"));
    stopButton = new QPushButton(QStringLiteral("中止"), this);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setEnabled(false);
    markButton = new QPushButton(QStringLiteral("採点"), this);
    markButton->setObjectName(QStringLiteral("markButton"));
    markButton->setEnabled(false);
    nextLessonButton = new QPushButton(QStringLiteral("次のレッスンへ"), this);
    nextLessonButton->setObjectName(QStringLiteral("nextLessonButton"));
    // Shown by mark() after a pass with a lesson still to come, and hidden again by the next start
    // or by the move to that lesson.
    nextLessonButton->setVisible(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {startButton, stopButton, markButton, nextLessonButton})
        buttons->addWidget(button);
    buttons->addStretch(1);

    statusLabel = new QLabel(
        QStringLiteral("「開始」で練習が始まります。聞こえた文字を下に書き取ってください。"), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    copyEdit = new QPlainTextEdit(this);
    copyEdit->setObjectName(QStringLiteral("copyEdit"));
    copyEdit->setFont(fixedFont(18));
    copyEdit->setAccessibleName(QStringLiteral("書き取り"));
    copyEdit->setFixedHeight(90);
    resultView = new QTextBrowser(this);
    resultView->setObjectName(QStringLiteral("resultView"));
    resultView->setAccessibleName(QStringLiteral("採点結果"));
    // The view has no drawing of its own to keep in step: it calls back into paintChart, which
    // reads progress_ at that moment. A change to the runs therefore needs an update() of the view
    // to be seen.
    chartView = new PaintedView([this](QPainter& painter) { paintChart(painter); }, this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setAccessibleName(QStringLiteral("得点の推移"));
    chartView->setFixedHeight(120);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settingsGrid);
    layout->addLayout(buttons);
    layout->addWidget(statusLabel);
    layout->addWidget(new QLabel(QStringLiteral("書き取り"), this));
    layout->addWidget(copyEdit);
    // Takes the spare height; the copy field and the chart have fixed heights.
    layout->addWidget(resultView, 1);
    layout->addWidget(chartView);

    // Connected last, when each control exists and has its first value. selectTable and the others
    // touch many controls, so a signal sent while the window is being built would reach pointers
    // not yet set.
    connect(tableChoice, &QComboBox::currentIndexChanged, this, &PracticeWindow::selectTable);
    connect(lessonSpin, &QSpinBox::valueChanged, this, &PracticeWindow::showLessonCharacters);
    connect(kindChoice, &QComboBox::currentIndexChanged, this, &PracticeWindow::updateSwitchCheck);
    connect(startButton, &QPushButton::clicked, this, &PracticeWindow::start);
    connect(stopButton, &QPushButton::clicked, this, &PracticeWindow::stop);
    connect(markButton, &QPushButton::clicked, this, &PracticeWindow::mark);
    connect(nextLessonButton, &QPushButton::clicked, this, &PracticeWindow::nextLesson);
}

// The file is named after the table's file, so each table keeps its own lesson, speeds and runs.
// Empty when no table is selected.
QString PracticeWindow::progressPath() const {
    const int index = tableChoice->currentIndex();
    if (index < 0 || index >= languages_.count())
        return {};
    return QDir(folder_).filePath(QString::fromStdString(
        practiceProgressFileName(languages_.fileNames()[index].toStdString())));
}

// Rebuilds what depends on the table, then copies the stored progress into the controls. The
// constructor and the table choice both come through here.
void PracticeWindow::selectTable(int index) {
    // Cleared first, so that no selection or a table that cannot be read leaves an empty course,
    // not that of the previous table.
    course_ = Course{};
    progress_ = PracticeProgress{};
    if (index >= 0 && index < languages_.count()) {
        const QString path = QDir(folder_).filePath(languages_.fileNames()[index]);
        // The course is worked out from one question put for a character: does the table's lookup
        // give anything for it?
        if (table_.load(QFile::encodeName(path).toStdString()))
            course_ =
                courseFor([this](const std::string& c) { return !table_.find(c, 0).empty(); });
        std::string problem;
        if (!loadPracticeProgress(QFile::encodeName(progressPath()).toStdString(), progress_,
                                  &problem))
            showMessage("練習の記録が読めません：" + problem, kAppCaption, MessageIcon::Warning);
    }
    // The Wabun table a Latin contact goes over to: the first of the folder.
    kanaTableLoaded_ = false;
    for (int i = 0; i < languages_.count() && !kanaTableLoaded_; ++i) {
        // Read into a local table, so a candidate that is turned down leaves kanaTable_ alone. The
        // loop ends at the first one taken.
        LoadedTable candidate;
        if (!candidate.load(
                QFile::encodeName(QDir(folder_).filePath(languages_.fileNames()[i])).toStdString()))
            continue;
        // Both are required: a table whose course is Wabun, and one that switchTableOf can make a
        // switch from. Otherwise the search goes on with the next file.
        if (courseFor([&](const std::string& c) { return !candidate.find(c, 0).empty(); }).script ==
                CourseScript::Wabun &&
            switchTableOf(candidate).canSwitch()) {
            kanaTable_ = std::move(candidate);
            kanaTableLoaded_ = true;
        }
    }
    const bool usable = course_.lessons() >= kFirstLesson;
    // The range is set before the value, which is cut to it: a stored lesson 30 in a course of 26
    // shows as 26. The inner maximum keeps the upper end from falling below the first lesson when
    // the course is empty.
    lessonSpin->setRange(kFirstLesson, std::max(kFirstLesson, course_.lessons()));
    lessonSpin->setValue(progress_.lesson);
    wpmSpin->setValue(progress_.wpm);
    farnsworthSpin->setValue(progress_.farnsworth);
    pitchSpin->setValue(progress_.pitch_hz);
    minutesSpin->setValue(progress_.minutes);
    // The position found in kKinds is the index in the choice: LessonKind::Calls stands third and
    // selects index 2.
    kindChoice->setCurrentIndex(static_cast<int>(
        std::find(std::begin(kKinds), std::end(kKinds), progress_.kind) - std::begin(kKinds)));
    startButton->setEnabled(usable);
    if (!usable)
        statusLabel->setText(QStringLiteral("このコード表には練習できる文字がありません。"));
    // Called outright, as the signals come only when a value changes. Two tables may both stand at
    // the same lesson and kind, and the characters and the switch box would then still be those of
    // the old table.
    showLessonCharacters();
    updateSwitchCheck();
    chartView->update();
}

// Reads the lesson from the spin box and ignores the signal's argument, so selectTable can call it
// too after changing the course.
void PracticeWindow::showLessonCharacters() {
    QStringList shown;
    for (const std::string& c : course_.lessonCharacters(lessonSpin->value()))
        shown.append(fromCp932(c));
    lessonCharactersLabel->setText(shown.join(QLatin1Char(' ')));
}

// Going over to Wabun makes sense for a contact in a Latin course with a kana table at hand. The
// box keeps its tick while it is disabled, so its tick alone does not say that the switch applies.
void PracticeWindow::updateSwitchCheck() {
    const bool contact = kKinds[std::max(0, kindChoice->currentIndex())] == LessonKind::Contact;
    switchCheck->setEnabled(contact && kanaTableLoaded_ && course_.script == CourseScript::Latin);
}

LessonSettings PracticeWindow::chosenSettings() const {
    LessonSettings settings;
    settings.lesson = lessonSpin->value();
    settings.wpm = wpmSpin->value();
    // The effective speed cannot exceed the character speed: with 12 WPM characters and 20 chosen
    // here, the lesson uses 12. The spin box goes on showing 20.
    settings.farnsworth = std::min(farnsworthSpin->value(), settings.wpm);
    settings.minutes = minutesSpin->value();
    settings.kind = kKinds[std::max(0, kindChoice->currentIndex())];
    // A seed that has been set is used for each lesson, which makes lessons repeatable; without
    // one, each start draws a new seed.
    settings.seed = seed_ ? *seed_ : std::random_device{}();
    return settings;
}

// An output given here goes before the one start() would make for itself, and null goes back to
// that. The pointer is kept, so the output must stay valid for as long as it is set.
void PracticeWindow::setToneOutput(ToneOutput* tone) {
    tone_ = tone;
}

// A wait given here also makes start() key the output directly, edge by edge, even if the output
// could take its edges ahead. An empty function brings back the waits that handle events.
void PracticeWindow::setWaitFunction(WaitFunction wait) {
    wait_ = std::move(wait);
}

// Prepares the lesson, finds an output, locks the settings and plays; it returns when the playback
// has ended or has been stopped. Anything handled by its waits runs in the middle of this method.
void PracticeWindow::start() {
    // The waits handle events, so a second call can arrive while the first is still on the stack.
    if (playing_)
        return;
    // Kept for mark() and nextLesson(): the learner can turn the spin boxes again before marking,
    // and the run has to be recorded with the settings that were heard.
    heard_ = chosenSettings();
    const SwitchTable switching = kanaTableLoaded_ ? switchTableOf(kanaTable_) : SwitchTable{};
    // A disabled box may still be ticked from an earlier kind or table, so both are asked.
    const bool goesOver = switchCheck->isEnabled() && switchCheck->isChecked();
    lesson_ = prepareLesson(table_, goesOver ? &switching : nullptr, heard_);
    if (!lesson_.problem.empty()) {
        showMessage("この練習は作れません：" + lesson_.problem, kAppCaption, MessageIcon::Warning);
        return;
    }
    ToneOutput* tone = tone_;
    if (!tone) {
        // The device is kept from lesson to lesson and made anew when the pitch differs, since the
        // pitch is fixed when the output is made.
        if (!ownTone_ || ownTonePitch_ != pitchSpin->value()) {
            // Lets go of the old output before the new one is made; plain assignment would have
            // both in existence for a moment.
            ownTone_.reset();
            ownTone_ = makeToneOutput(practiceTone(pitchSpin->value()));
            ownTonePitch_ = pitchSpin->value();
        }
        tone = ownTone_.get();
    }
    if (!tone->prepare()) {
        showMessage("出力デバイスが見つかりません", kAppCaption, MessageIcon::Error);
        return;
    }
    // There is no return between here and the reset after the playback, so the controls locked
    // below are released whether the plan ran whole or was stopped.
    playing_ = true;
    // stop() may have been called with nothing sounding, for instance when the window was closed.
    // A flag left from that could cut this lesson short.
    stopRequested_ = false;
    scored_ = false;
    copyEdit->clear();
    resultView->clear();
    nextLessonButton->setVisible(false);
    // The table and the settings must hold still, since events are handled during the playback and
    // selectTable would replace the table and the course under it. The copy field stays open for
    // typing.
    for (QWidget* control : std::initializer_list<QWidget*>{
             startButton, markButton, tableChoice, lessonSpin, wpmSpin, farnsworthSpin, pitchSpin,
             minutesSpin, kindChoice, switchCheck})
        control->setEnabled(false);
    stopButton->setEnabled(true);
    statusLabel->setText(QStringLiteral("再生中です。聞こえた文字を書き取ってください。"));
    copyEdit->setFocus();

    // Reads the member at each call, so a stop handled inside a wait is seen by the very wait that
    // handled it.
    const StopRequest stopped = [this] { return stopRequested_; };
    bool heardWhole = false;
    if (!wait_ && tone->keysAhead()) {
        // Each edge goes to the output with its time, ahead of it: a busy event
        // loop moves none. A stop takes back what was handed over.
        PlannedTone planned(*tone, ToneOutput::Clock::now(),
                            [&stopped](int ms) { waitHandlingEvents(ms, stopped); });
        ToneKey key(planned);
        heardWhole = playPlan(lesson_.plan, key, planned.waits(), stopped);
        if (heardWhole)
            planned.finish();
        // Looked at once more because a stop can come while finish() runs, after the plan has been
        // played through. Such a run counts as stopped, and its output is aborted.
        heardWhole = heardWhole && !stopped();
        if (!heardWhole)
            planned.abort();
    } else {
        ToneKey key(*tone);
        // The waits keep to the plan's clock: one that returned late (the event
        // loop was busy) shortens the next, so the edges do not drift from the plan.
        const auto origin = std::chrono::steady_clock::now();
        std::chrono::milliseconds planned{0};
        const WaitFunction wait = wait_ ? wait_ : [&stopped, origin, &planned](int ms) {
            planned += std::chrono::milliseconds(ms);
            // Each wait ends at a time counted from the origin. With waits of 60 ms the edges are
            // due at 60, 120 and 180; if the first returns at 75, the second lasts 45. When the
            // loop is already past the due time, the wait is 0 and the delay is made up on the
            // following ones.
            const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(
                origin + planned - std::chrono::steady_clock::now());
            waitHandlingEvents(static_cast<int>(std::max<long long>(0, due.count())), stopped);
        };
        heardWhole = playPlan(lesson_.plan, key, wait, stopped);
        // A stop can fall in the middle of a sign, so the key is raised however the plan ended.
        tone->keyUp();
    }

    playing_ = false;
    stopButton->setEnabled(false);
    // The mark button and the switch box are left out on purpose: the first depends on whether the
    // lesson was heard whole, the second on the rule in updateSwitchCheck.
    for (QWidget* control :
         std::initializer_list<QWidget*>{startButton, tableChoice, lessonSpin, wpmSpin,
                                         farnsworthSpin, pitchSpin, minutesSpin, kindChoice})
        control->setEnabled(true);
    updateSwitchCheck();
    markButton->setEnabled(heardWhole);
    // After a stopped lesson this counts as already scored, so mark() refuses it even if it is
    // called without the button.
    scored_ = !heardWhole;
    statusLabel->setText(
        heardWhole
            ? QStringLiteral("送信が終わりました。書き取り終えたら「採点」を押してください。")
            : QStringLiteral("中止しました。"));
}

// Sets the flag and returns at once. The playback ends later, when start() next looks at the flag,
// and start() itself then quiets the output and releases the controls.
void PracticeWindow::stop() {
    stopRequested_ = true;
}

// Scores a lesson once. The flag is set before the run is recorded, so a second call cannot enter
// the same lesson twice.
void PracticeWindow::mark() {
    if (playing_ || scored_)
        return;
    scored_ = true;
    markButton->setEnabled(false);
    // The copy is converted to CP932 to match the lesson's key, which is in that encoding.
    score_ = scoreCopy(lesson_.key, toCp932(copyEdit->toPlainText()));
    recordRun(progress_, heard_, score_, QDateTime::currentSecsSinceEpoch());
    // chosenSettings() puts no pitch into heard_, so it is taken from the spin box.
    progress_.pitch_hz = pitchSpin->value();
    saveProgress();
    showResult();
    const bool passed = score_.percent() >= kPassPercent;
    const bool more = heard_.lesson < course_.lessons();
    nextLessonButton->setVisible(passed && more);
    // The lone "%" after the number stays as it is: arg() replaces a "%" followed by a digit.
    statusLabel->setText(passed ? (more ? QStringLiteral("%1 % です。次のレッスンに進めます。")
                                        : QStringLiteral("%1 % です。最後のレッスンまで来ました。"))
                                      .arg(score_.percent(), 0, 'f', 1)
                                : QStringLiteral("%1 % です。90 % 以上で次のレッスンに進めます。")
                                      .arg(score_.percent(), 0, 'f', 1));
    chartView->update();
}

// Counts from the lesson that was heard, not from the spin box, which may have been moved since:
// after lesson 5 it goes to 6 even if the box shows 9. The new lesson is saved, so the table opens
// there next time.
void PracticeWindow::nextLesson() {
    lessonSpin->setValue(std::min(heard_.lesson + 1, lessonSpin->maximum()));
    progress_.lesson = lessonSpin->value();
    saveProgress();
    nextLessonButton->setVisible(false);
    // Lesson n brings in the character at index n - 1: for lesson 6 that is characters[5].
    statusLabel->setText(
        QStringLiteral("レッスン %1 です。新しい文字：%2")
            .arg(lessonSpin->value())
            .arg(fromCp932(course_.characters[static_cast<std::size_t>(lessonSpin->value() - 1)])));
}

// A failure is reported and nothing more: progress_ keeps the new run in memory, so the chart
// still shows it and the next save tries again with it.
void PracticeWindow::saveProgress() {
    std::string problem;
    if (!savePracticeProgress(QFile::encodeName(progressPath()).toStdString(), progress_, &problem))
        showMessage("練習の記録を保存できません：" + problem + "\n前の記録はそのまま残っています。",
                    kAppCaption, MessageIcon::Warning);
}

// Builds the result as one HTML text: the score, the marked copy, the text sent, the accuracy for
// each character and the pairs mixed up. It reads score_ and lesson_, so both must belong to the
// run being shown.
void PracticeWindow::showResult() {
    QString marked;
    for (const AlignedCharacter& at : score_.alignment) {
        switch (at.mark) {
        case CopyMark::Right:
            marked +=
                at.sent == " "
                    ? QStringLiteral(" ")
                    : QStringLiteral("<span style='color:#087a08'>%1</span>").arg(html(at.copied));
            break;
        case CopyMark::Wrong:
            // The copied character stands large with the sent one small beside it: K sent and R
            // copied gives a red R with a small K. Both go in with a single arg() call, so text
            // put in for the first is not searched for the second marker.
            marked += QStringLiteral("<span style='color:#c00000;background:#ffe0e0'>%1<span "
                                     "style='font-size:11pt;vertical-align:sub'>%2</span></span>")
                          .arg(html(at.copied), html(at.sent));
            break;
        case CopyMark::Missed:
            // A missed space is shown as a plain space, as brackets around nothing would be hard
            // to read.
            marked += at.sent == " "
                          ? QStringLiteral(" ")
                          : QStringLiteral("<span style='color:#888;background:#eee'>[%1]</span>")
                                .arg(html(at.sent));
            break;
        case CopyMark::Extra:
            marked += at.copied == " "
                          ? QStringLiteral(" ")
                          : QStringLiteral("<s style='color:#c06000'>%1</s>").arg(html(at.copied));
            break;
        }
    }
    QString text =
        QStringLiteral(
            "<p style='font-size:15pt'><b>得点 %1 %</b>（正 %2・誤 %3・抜け %4・余分 %5）</p>")
            .arg(score_.percent(), 0, 'f', 1)
            .arg(score_.right)
            .arg(score_.wrong)
            .arg(score_.missed)
            .arg(score_.extra);
    text += QStringLiteral("<p>書き取り：<span style='color:#087a08'>緑</span> 正しい、"
                           "<span style='color:#c00000'>赤</span> 誤り（小さく送られた文字）、"
                           "[灰] 抜け、<s style='color:#c06000'>橙</s> 余分</p>");
    // pre-wrap keeps the spaces of the copy, which HTML would otherwise fold into one, and still
    // breaks long lines.
    text += QStringLiteral(
                "<p style='font-family:monospace;font-size:16pt;white-space:pre-wrap'>%1</p>")
                .arg(marked);
    text += QStringLiteral("<p>送信文：<span style='font-family:monospace'>%1</span></p>")
                .arg(html(lesson_.key).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    QString accuracy;
    for (const std::string& c : lesson_.characters) {
        const auto found = score_.perCharacter.find(c);
        // A character of the lesson that happened not to be sent gets no cell. This also keeps the
        // division below from having a zero divisor.
        if (found == score_.perCharacter.end() || found->second.sent == 0)
            continue;
        const CharacterScore& s = found->second;
        accuracy += QStringLiteral("<td align=center><b>%1</b><br>%2/%3<br>%4 %</td>")
                        .arg(html(c))
                        .arg(s.right)
                        .arg(s.sent)
                        .arg(100 * s.right / s.sent);
    }
    text +=
        QStringLiteral("<p>文字ごとの正答率</p><table border=1 cellpadding=3><tr>%1</tr></table>")
            .arg(accuracy);
    if (!score_.confused.empty()) {
        QStringList pairs;
        // At most five pairs, in the order score_ holds them; nothing is sorted here.
        for (std::size_t i = 0; i < score_.confused.size() && i < 5; ++i)
            pairs.append(QStringLiteral("送信 %1 → 書き取り %2（%3 回）")
                             .arg(html(score_.confused[i].sent), html(score_.confused[i].copied))
                             .arg(score_.confused[i].count));
        text += QStringLiteral("<p>取り違えの多い組：<br>%1</p>")
                    .arg(pairs.join(QStringLiteral("<br>")));
    }
    resultView->setHtml(text);
}

void PracticeWindow::paintChart(QPainter& painter) {
    // The margins hold the writing: 36 pixels on the left for the scale, 18 at the bottom for the
    // lesson numbers.
    const QRectF area = QRectF(chartView->rect()).adjusted(36, 8, -8, -18);
    painter.fillRect(chartView->rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(area);
    // Screen y grows downwards, so the percentage is taken off the bottom edge. In the 120 pixel
    // high view the area runs from 8 to 102, and 50 % lies at 102 - 47 = 55.
    auto yOf = [&](double percent) { return area.bottom() - area.height() * percent / 100.0; };
    painter.setPen(QPen(QColor(0, 128, 0), 1, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), yOf(kPassPercent)),
                     QPointF(area.right(), yOf(kPassPercent)));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, yOf(100) - 7, 32, 14), Qt::AlignRight, QStringLiteral("100"));
    painter.drawText(QRectF(0, yOf(kPassPercent) - 7, 32, 14), Qt::AlignRight,
                     QStringLiteral("90"));
    painter.drawText(QRectF(0, yOf(0) - 7, 32, 14), Qt::AlignRight, QStringLiteral("0"));
    // The last runs, as many as fit at 24 pixels a run.
    const std::size_t fit = std::max<std::size_t>(2, static_cast<std::size_t>(area.width() / 24));
    const std::size_t first = progress_.runs.size() > fit ? progress_.runs.size() - fit : 0;
    const std::size_t shown = progress_.runs.size() - first;
    if (shown == 0) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("まだ記録がありません"));
        return;
    }
    // The step comes from the number that fits, not the number shown, so a few runs stand at the
    // left with the usual spacing and the chart fills to the right. At 480 pixels it is 464 / 19,
    // about 24.4, which puts the 20th run 8 pixels from the right edge.
    const double step = shown > 1 ? (area.width() - 16) / static_cast<double>(fit - 1) : 0;
    QPainterPath line;
    for (std::size_t i = 0; i < shown; ++i) {
        const PracticeRun& run = progress_.runs[first + i];
        const QPointF at(area.left() + 8 + step * static_cast<double>(i), yOf(run.percent));
        if (i == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
    }
    painter.setPen(QPen(QColor(30, 80, 200), 2));
    painter.drawPath(line);
    // A second pass, so that the dots lie on top of the finished line. The pen is switched off for
    // the dot and set again for the number, as the outline and the text both use it.
    for (std::size_t i = 0; i < shown; ++i) {
        const PracticeRun& run = progress_.runs[first + i];
        const QPointF at(area.left() + 8 + step * static_cast<double>(i), yOf(run.percent));
        painter.setBrush(run.percent >= kPassPercent ? QColor(0, 150, 0) : QColor(200, 60, 40));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at, 4, 4);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(at.x() - 12, area.bottom() + 2, 24, 14), Qt::AlignCenter,
                         QString::number(run.lesson));
    }
}

// The close may be handled inside a wait of start(), so the playback is only asked to end. start()
// goes on using the members and controls after that wait, so the window must not be destroyed
// before it has returned.
void PracticeWindow::closeEvent(QCloseEvent* event) {
    stop();
    QWidget::closeEvent(event);
}

} // namespace telvane
