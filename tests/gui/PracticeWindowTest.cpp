// The practice window as a learner uses it, on a virtual clock: lesson 2 of
// JAPANESE at 20 WPM with Farnsworth 10, the copy typed with two mistakes,
// the marks, the score and the confused pair, the next lesson offered, and the
// run kept over a restart.

#include "gui/PracticeWindow.h"
#include "core/practice/PracticeText.h"
#include "gui/MainWindow.h"
#include "platform/cp932/Cp932Codec.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/PaintedView.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/VirtualPlayback.h"
#include "tests/support/WindowSession.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <cmath>
#include <filesystem>

using namespace telvane;
using telvane::test::child;

namespace {

// Opens the window by the route a learner takes, with a real click on the toolbar button, and then
// asks the session's windows for it. The reference is valid only until session.windows is reset or
// emplaced again.
PracticeWindow& openPractice(test::WindowSession& session) {
    QTest::mouseClick(child<QToolButton>(session.mainWindow(), "practiceButton"), Qt::LeftButton);
    return session.windows->openPractice();
}

// The table is set first and the numbers after it, so that anything a change of table does to the
// spin boxes is overwritten by the values asked for here. A table name that is not in the list
// makes findText() return -1, which leaves the combo box with no selection.
void choose(PracticeWindow& window, const QString& table, int lesson, int wpm, int farnsworth) {
    QComboBox* tableChoice = child<QComboBox>(window, "tableChoice");
    tableChoice->setCurrentIndex(tableChoice->findText(table));
    child<QSpinBox>(window, "lessonSpin")->setValue(lesson);
    child<QSpinBox>(window, "wpmSpin")->setValue(wpm);
    child<QSpinBox>(window, "farnsworthSpin")->setValue(farnsworth);
    child<QSpinBox>(window, "minutesSpin")->setValue(1);
    child<QComboBox>(window, "kindChoice")->setCurrentIndex(0);
}

// The copy of a key with the characters at `at` (counted without spaces)
// swapped for the other character of the lesson.
QString copyWithMistakes(const std::string& key, const std::vector<int>& at, const QString& a,
                         const QString& b) {
    QString copy;
    int n = 0;
    // A space is copied through but not counted: the && stops before n++ for it. With the key "ノン
    // ノン" and at = {2}, the characters have the positions 0, 1, 2 and 3, so the second ノ becomes ン
    // and the result is "ノン ンン". A chosen character that is neither a nor b becomes a.
    for (const std::string& c : comparableCharacters(key)) {
        QString shown = fromCp932(c);
        if (c != " " && std::count(at.begin(), at.end(), n++))
            shown = shown == a ? b : a;
        copy += shown;
    }
    return copy;
}

// Kana come through the input method: each group committed as the input
// method commits it.
void typeThroughInputMethod(QWidget* field, const QString& text) {
    // split() takes the spaces away, so each group but the first is committed with one in front.
    // The mark for this is a dynamic property on the field itself, which outlasts the call: a
    // second call on the same field begins with a space.
    for (const QString& group : text.split(QLatin1Char(' '))) {
        QInputMethodEvent event;
        event.setCommitString(field->property("typed").toBool() ? QStringLiteral(" ") + group
                                                                : group);
        field->setProperty("typed", true);
        // sendEvent() delivers at once and does not take ownership, so the event may live on the
        // stack and the text is in the field when the function returns.
        QCoreApplication::sendEvent(field, &event);
    }
}

// Counts exact matches only. Pixels blended at a smoothed edge have another colour and are left
// out, so callers compare with a low threshold and not with a full area.
int pixelsOf(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

} // namespace

class PracticeWindowTest : public QObject {
    Q_OBJECT
private slots:
    void lessonCopiedWithTwoMistakes() {
        test::WindowSession session;
        // Declared outside the block because the check after the restart needs it. The block
        // itself ends the life of the clock and of the window reference before the windows are
        // destroyed.
        double percent = 0;
        {
            PracticeWindow& window = openPractice(session);
            QVERIFY(window.isVisible());
            QCOMPARE(window.windowTitle(), QStringLiteral("練習"));
            // The virtual clock has to be in place before the start button is clicked, or the
            // minute of sound would not run on it.
            test::VirtualPlayback clock(window);
            window.setSeed(42);
            choose(window, QStringLiteral("JAPANESE"), 2, 20, 10);
            QCOMPARE(child<QLabel>(window, "lessonCharactersLabel")->text(),
                     QStringLiteral("ノ ン"));

            // While it plays nothing of the text shows, and the learner can type.
            bool textShown = false;
            // Called at the waits of the playback. textShown stays true once it has been set, so
            // text that shows only for a moment is still caught by the check after the click. A
            // QVERIFY that fails in here records the failure but returns from the lambda only.
            clock.onWait = [&](int) {
                textShown = textShown ||
                            !child<QTextBrowser>(window, "resultView")->toPlainText().isEmpty() ||
                            child<QLabel>(window, "statusLabel")
                                ->text()
                                .contains(fromCp932(window.lesson().key));
                QVERIFY(!child<QPushButton>(window, "markButton")->isEnabled());
            };
            // The whole run takes place inside this click: when it returns, the virtual minute is
            // over, which is why the next lines can test the finished state without waiting.
            QTest::mouseClick(child<QPushButton>(window, "startButton"), Qt::LeftButton);
            QVERIFY(!textShown);
            QVERIFY(!window.isPlaying());
            QVERIFY(child<QPushButton>(window, "markButton")->isEnabled());
            // A minute of the clock, to within 5 %.
            const Cp932Chars sent = comparableCharacters(window.lesson().key);
            // The characters sent without the spaces, which is the total the score is reckoned
            // against below.
            const int characters =
                static_cast<int>(sent.size() - std::count(sent.begin(), sent.end(), " "));
            QVERIFY2(std::abs(clock.now_ms - 60000) < 3000,
                     qPrintable(QString::number(clock.now_ms)));
            // Only the lesson's characters were keyed, at 20 WPM: dots 60 ms.
            const std::vector<std::string> folded = clock.folded();
            QVERIFY(std::count(folded.begin(), folded.end(), std::string("tone 60")) > 20);
            // A dash lasts three dots, 3 × 60 = 180 ms. Farnsworth timing at 10 stretches the gaps
            // and not the tones, so both lengths remain those of 20 WPM.
            QVERIFY(std::count(folded.begin(), folded.end(), std::string("tone 180")) > 20);

            // The positions count from 0 without spaces, so the key must hold at least 32
            // characters for both mistakes to be made.
            const QString copy = copyWithMistakes(window.lesson().key, {2, 31},
                                                  QStringLiteral("ノ"), QStringLiteral("ン"));
            typeThroughInputMethod(child<QPlainTextEdit>(window, "copyEdit"), copy);
            QCOMPARE(child<QPlainTextEdit>(window, "copyEdit")->toPlainText(), copy);
            QTest::mouseClick(child<QPushButton>(window, "markButton"), Qt::LeftButton);

            const CopyScore& score = window.lastScore();
            // Each swapped character must count once as wrong, not as one missed and one extra.
            // With 40 characters, for example, 38 are right and the score is 95 %.
            QCOMPARE(score.right, characters - 2);
            QCOMPARE(score.wrong, 2);
            QCOMPARE(score.missed + score.extra, 0);
            percent = 100.0 * (characters - 2) / characters;
            QCOMPARE(score.percent(), percent);
            // The next lesson is offered further down only for a good enough score. With two
            // mistakes, 20 characters would give exactly 90 %.
            QVERIFY(percent >= 90);
            const QString result = child<QTextBrowser>(window, "resultView")->toPlainText();
            QVERIFY2(result.contains(QStringLiteral("得点 %1 %").arg(percent, 0, 'f', 1)),
                     qPrintable(result));
            QVERIFY(result.contains(QStringLiteral("取り違えの多い組")));
            // The vector still contains the spaces, so index 2 is the character at position 2 of
            // the mistakes only as long as no space comes before it.
            const QString sentFirst = fromCp932(sent[2]); // the first mistake, in the first group
            const QString copiedFirst =
                sentFirst == QStringLiteral("ノ") ? QStringLiteral("ン") : QStringLiteral("ノ");
            QVERIFY2(result.contains(
                         QStringLiteral("送信 %1 → 書き取り %2").arg(sentFirst, copiedFirst)),
                     qPrintable(result));
            // The wrong characters are marked in red with what was sent.
            QVERIFY(child<QTextBrowser>(window, "resultView")
                        ->toHtml()
                        .contains(QStringLiteral("#c00000")));
            QVERIFY(child<QPushButton>(window, "nextLessonButton")->isVisible());
            QTest::mouseClick(child<QPushButton>(window, "nextLessonButton"), Qt::LeftButton);
            // The click moves the lesson from 2 to 3, and the label follows with one more
            // character.
            QCOMPARE(child<QSpinBox>(window, "lessonSpin")->value(), 3);
            QCOMPARE(child<QLabel>(window, "lessonCharactersLabel")->text(),
                     QStringLiteral("ノ ン シ"));

            // The chart shows the run as a green point (passed).
            const QImage chart = child<PaintedView>(window, "chartView")->grab().toImage();
            QVERIFY(pixelsOf(chart, QColor(0, 150, 0)) > 10);
        }
        QVERIFY(std::filesystem::exists(session.dir.path() / "PRACTICE-JAPANESE.TXT"));

        // Restarted: the run and the lesson reached are there.
        session.windows.reset();
        // The old windows are destroyed before the new ones are built, so what the new ones show
        // has to come from what was stored.
        session.windows.emplace();
        session.windows->mainWindow().show();
        PracticeWindow& again = session.windows->openPractice();
        // It opens on the table practised last.
        QCOMPARE(child<QComboBox>(again, "tableChoice")->currentText(), QStringLiteral("JAPANESE"));
        QCOMPARE(again.progress().runs.size(), std::size_t(1));
        // The run is kept with one decimal. A score of 95.238 is compared as round(952.38) / 10 =
        // 95.2.
        QCOMPARE(again.progress().runs[0].percent, std::round(percent * 10) / 10);
        // Lesson 3 was only reached with the button and has no run of its own, yet it is the one
        // restored.
        QCOMPARE(child<QSpinBox>(again, "lessonSpin")->value(), 3);
        QCOMPARE(child<QSpinBox>(again, "wpmSpin")->value(), 20);
        QCOMPARE(child<QSpinBox>(again, "farnsworthSpin")->value(), 10);
        QVERIFY(session.recorder.messages.empty());
    }

    void aRunThatCannotBeSavedSaysSo() {
        test::WindowSession session;
        // A folder where the progress file should be: it cannot be replaced.
        std::filesystem::create_directory(session.dir.path() / "PRACTICE-ENGLISH.TXT");
        PracticeWindow& window = openPractice(session);
        test::VirtualPlayback clock(window);
        window.setSeed(1);
        choose(window, QStringLiteral("ENGLISH"), 2, 25, 15);
        QTest::mouseClick(child<QPushButton>(window, "startButton"), Qt::LeftButton);
        // Five characters are far too few for a minute of text, which keeps the score below 90 %.
        // Latin letters arrive as plain key presses, without the input method.
        QTest::keyClicks(child<QPlainTextEdit>(window, "copyEdit"), QStringLiteral("kmkmk"));
        QTest::mouseClick(child<QPushButton>(window, "markButton"), Qt::LeftButton);
        // Exactly one message, which begins with the text below. The score is still worked out
        // although the run could not be stored.
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        QVERIFY(session.recorder.messages[0].text.find("練習の記録を保存できません") == 0);
        QVERIFY(window.lastScore().percent() < 90);
        QVERIFY(!child<QPushButton>(window, "nextLessonButton")->isVisible());
        // The failed save must leave what stood in its place untouched.
        QVERIFY(std::filesystem::is_directory(session.dir.path() / "PRACTICE-ENGLISH.TXT"));
    }

    void stopEndsThePlaybackWithoutAScore() {
        test::WindowSession session;
        PracticeWindow& window = openPractice(session);
        test::VirtualPlayback clock(window);
        choose(window, QStringLiteral("ENGLISH"), 5, 20, 20);
        // The stop button is clicked from inside the playback, while the click on the start button
        // has not yet returned. The first wait that finds the clock past 3000 ms does it.
        clock.onWait = [&](int) {
            if (clock.now_ms > 3000)
                QTest::mouseClick(child<QPushButton>(window, "stopButton"), Qt::LeftButton);
        };
        QTest::mouseClick(child<QPushButton>(window, "startButton"), Qt::LeftButton);
        // Stopping takes effect within a second of the clock, not at the end of the chosen minute.
        QVERIFY(clock.now_ms < 4000);
        QVERIFY(!child<QPushButton>(window, "markButton")->isEnabled());
        // The last event is the key going up, so no tone is left sounding after the stop.
        QCOMPARE(clock.events.back(), std::string("up"));
        QVERIFY(window.progress().runs.empty());
    }
};

int main(int argc, char** argv) {
    // The application object has to exist before any widget, and the fonts are registered before
    // the first window is built. The number of failed tests becomes the exit code.
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    PracticeWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PracticeWindowTest.moc"
