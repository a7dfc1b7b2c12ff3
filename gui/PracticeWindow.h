#pragma once
// 「練習」: the Koch course of a table, copied by ear. The learner picks the
// table, the lesson, the speeds, the pitch, the length and what to copy; the
// lesson plays without its text, the learner types what is heard, and the
// copy is marked character by character with the score, the accuracy per
// character and the pairs confused most. A run of 90 % or more offers the
// next lesson; every run is kept in the table's progress file and drawn as a
// chart of the scores.

#include "core/codetable/LoadedTable.h"
#include "core/practice/CopyAlignment.h"
#include "core/practice/Lesson.h"
#include "core/practice/PracticeProgress.h"
#include "core/seams/Wait.h"
#include "core/sound/ToneOutput.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTextBrowser;

namespace telvane {
class LanguageList;
class PaintedView;

class PracticeWindow : public QWidget {
    Q_OBJECT
public:
    // `folder`: the working folder, where the tables and the progress files are.
    PracticeWindow(const telvane::LanguageList& languages, QString folder,
                   QWidget* parent = nullptr);
    ~PracticeWindow() override;

    // Plays a new lesson; returns when it has been heard (or stopped).
    void start();
    void stop();
    // Scores the copy against the lesson just heard and keeps the run.
    void mark();
    void nextLesson();

    bool isPlaying() const { return playing_; }
    const telvane::PreparedLesson& lesson() const { return lesson_; }
    const telvane::CopyScore& lastScore() const { return score_; }
    const telvane::PracticeProgress& progress() const { return progress_; }

    // Seams: the tone output (none: the window's own at the chosen pitch), the
    // waits of a playback (none: waits that handle events), the seed of the
    // next lessons (none: a fresh one each time).
    void setToneOutput(telvane::ToneOutput* tone);
    void setWaitFunction(telvane::WaitFunction wait);
    void setSeed(std::optional<std::uint32_t> seed) { seed_ = seed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void selectTable(int index);
    void showLessonCharacters();
    void updateSwitchCheck();
    telvane::LessonSettings chosenSettings() const;
    void showResult();
    void paintChart(QPainter& painter);
    void saveProgress();
    QString progressPath() const;

    const telvane::LanguageList& languages_;
    QString folder_;
    telvane::LoadedTable table_;
    telvane::LoadedTable kanaTable_; // the Wabun table a contact may go over to
    bool kanaTableLoaded_ = false;
    telvane::Course course_;
    telvane::PracticeProgress progress_;
    telvane::PreparedLesson lesson_;
    telvane::LessonSettings heard_; // the settings of the lesson just played
    telvane::CopyScore score_;
    bool scored_ = true;
    telvane::ToneOutput* tone_ = nullptr;
    std::unique_ptr<telvane::ToneOutput> ownTone_;
    int ownTonePitch_ = 0;
    telvane::WaitFunction wait_;
    std::optional<std::uint32_t> seed_;
    bool playing_ = false;
    bool stopRequested_ = false;

    // The controls; tests find them by their object names.
    QComboBox* tableChoice = nullptr;
    QSpinBox* lessonSpin = nullptr;
    QLabel* lessonCharactersLabel = nullptr;
    QSpinBox* wpmSpin = nullptr;
    QSpinBox* farnsworthSpin = nullptr;
    QSpinBox* pitchSpin = nullptr;
    QSpinBox* minutesSpin = nullptr;
    QComboBox* kindChoice = nullptr;
    QCheckBox* switchCheck = nullptr; // a contact goes over to Wabun (ホレ/ラタ)
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* markButton = nullptr;
    QPushButton* nextLessonButton = nullptr;
    QPlainTextEdit* copyEdit = nullptr;
    QLabel* statusLabel = nullptr;
    QTextBrowser* resultView = nullptr;
    PaintedView* chartView = nullptr;
};

} // namespace telvane
