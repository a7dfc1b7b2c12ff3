// What a user reads and hears of the windows: the main window's output, a
// table that cannot be read, the places of the receive and decoding windows,
// the waveform and its scale, and the accessible tree a screen reader walks.

#include "core/receive/ReceptionEngine.h"
#include "core/settings/Settings.h"
#include "gui/AppWindows.h"
#include "gui/DecodeWindow.h"
#include "gui/MainWindow.h"
#include "gui/ReceiveWindow.h"
#include "gui/RecorderDialog.h"
#include "gui/SoundOptionsDialog.h"
#include "gui/TableEditorDialog.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/TelvaneApplication.h"
#include "platform/desktop/WindowSetup.h"
#include "tests/support/FindChild.h"
#include "tests/support/ReceptionSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowSession.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>

using namespace telvane;
using telvane::test::child;
using Samples = std::vector<std::uint8_t>;

namespace {

// Only the length of the file matters to the callers. The stream is a temporary, closed at the end
// of the statement, so the file is complete on disk when the function returns.
void writeBytes(const std::filesystem::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, '\x01');
}

// The controls of a window that a screen reader would announce without a
// name, as "role objectName" (or the class when the object has no name).
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0) {
    // The depth limit ends the walk on a tree that is very deep or leads back into itself. A
    // missing interface is passed over in the same way.
    if (!node || depth > 20)
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // An invisible node is skipped with everything below it, so a window must be shown before
        // it is walked or the list stays empty for the wrong reason.
        if (!child || child->state().invisible)
            continue;
        const QAccessible::Role role = child->role();
        // Items of lists and grids are named by their text; an empty grid cell
        // or list item is content, not a control.
        const bool item =
            role == QAccessible::ListItem || role == QAccessible::Cell ||
            role == QAccessible::ColumnHeader || role == QAccessible::RowHeader ||
            role == QAccessible::Row || role == QAccessible::Column ||
            role == QAccessible::StaticText || role == QAccessible::Separator ||
            // the corner of a grid, which Qt lists as an empty pane
            (role == QAccessible::Pane && !child->object() && node->role() == QAccessible::Table);
        // A name made of spaces alone counts as no name.
        if (!item && child->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = child->object();
            // Roles are printed as the numbers of QAccessible::Role: a nameless push button
            // saveButton in a dialog reads "43 saveButton in 18". A node without a QObject behind
            // it shows as "?".
            unnamed << QStringLiteral("%1 %2 in %3")
                           .arg(int(role))
                           .arg(object
                                    ? (object->objectName().isEmpty()
                                           ? QString::fromLatin1(object->metaObject()->className())
                                           : object->objectName())
                                    : QStringLiteral("?"))
                           .arg(int(node->role()));
        }
        // The walk goes on below list items and below unnamed controls too, so one finding does
        // not hide those under it.
        collectUnnamed(child, unnamed, depth + 1);
    }
}

// Silence in unsigned 8-bit sound is the middle value 128. Single samples of 250 are put at
// offset, offset + every and so on; an offset at or past the size leaves pure silence.
Samples loudSampleAt(std::size_t size, std::size_t every, std::size_t offset) {
    Samples sound(size, 128);
    for (std::size_t i = offset; i < size; i += every)
        sound[i] = 250;
    return sound;
}

} // namespace

class ReadingAndHearingTest : public QObject {
    Q_OBJECT

    struct Reception : test::ReceptionSession {
        // The squelch level is set on construction, so it is in the settings before open() is
        // called.
        Reception() { session.settings().squelchLevel = 10; }
        // The script is told its mode before open(), and the sound is fed only afterwards. The
        // wait ends when all but at most two buffers of 22050 samples have arrived: for 55125
        // samples, once more than 11025 are there. The margin is added on the left because a
        // subtraction from the unsigned size would wrap for short sounds. If the wait fails, the
        // macro returns from this method only, and the reception is not stopped.
        void receiveAndStop(const Samples& sound) {
            script->asConsumed = true;
            open();
            script->feed(sound);
            QTRY_VERIFY(receive().receivedAudio().size() + 2 * 22050 > sound.size());
            receive().stop();
        }
    };

private slots:
    void theOutputWrapsAndScrollsInAWindowThatGrows() {
        test::WindowSession session;
        MainWindow& window = session.mainWindow();
        // Equal minimum and maximum sizes would mean a window that cannot be resized, and the
        // second half of the test depends on resizing it.
        QVERIFY(window.minimumSize() != window.maximumSize());
        child<ImeLineEdit>(window, "inputEdit")
            ->setText(
                QStringLiteral("CQ CQ CQ DE JA1ABC JA1ABC JA1ABC PSE K CQ CQ CQ DE JA1ABC PSE K"));
        window.convert();
        const QString morse = child<QLabel>(window, "outputLabel")->text();
        // Makes sure that there is enough Morse to need several lines, since a short text would
        // make the checks on wrapping meaningless.
        QVERIFY(morse.size() > 100);
        QScrollArea* area = child<QScrollArea>(window, "outputArea");
        QVERIFY(child<QLabel>(window, "outputLabel")->wordWrap());
        // The label is no wider than the visible part, so the text wraps and nothing has to be
        // scrolled sideways.
        QVERIFY(child<QLabel>(window, "outputLabel")->width() <= area->viewport()->width());
        // The layout may settle only after events have been handled, so the height is polled and
        // not read once.
        QTRY_VERIFY(child<QLabel>(window, "outputLabel")->height() >
                    3 * QFontMetrics(child<QLabel>(window, "outputLabel")->font()).height());
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0); // more than is in sight: it scrolls
        // A taller window shows all of it.
        const QSize before = area->size();
        window.resize(window.width() + 200, window.height() + 300);
        // The output area must take up the whole growth, 200 across and 300 down. If another part
        // of the window grew as well, the difference would show here.
        QCOMPARE(area->size(), before + QSize(200, 300));
        QTRY_COMPARE(area->verticalScrollBar()->maximum(), 0);
        QCOMPARE(child<QToolBar>(window, "toolBar")->width(), window.width());
    }

    void anUnreadableTableIsListedButNeverUsed() {
        test::WindowSession session;
        // The two files fail in different ways. Five bytes are fewer than the 16 that the start
        // and end signs need, while 21 bytes pass that minimum and are refused for their length.
        writeBytes(session.dir.path() / "junk.CWD", 5);
        writeBytes(session.dir.path() / "ODD.CWD", 21);
        session.windows.emplace(); // the next start lists them
        MainWindow& window = session.mainWindow();
        const QStringList listed = [&] {
            QStringList names;
            for (int i = 0; i < child<QListWidget>(window, "languageList")->count(); ++i)
                names << child<QListWidget>(window, "languageList")->item(i)->text();
            return names;
        }();
        // The order matters beyond this check: rows 2 and 3 are used below as junk and ODD.
        QCOMPARE(listed, (QStringList{"ENGLISH", "JAPANESE", "junk", "ODD"}));

        // A conversion with a readable table comes first, so that the play button is known to be
        // enabled and its going dark can be put down to the selection of junk.
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
        window.convert();
        QVERIFY(child<QToolButton>(window, "playButton")->isEnabled());
        session.recorder.messages.clear();
        child<QListWidget>(window, "languageList")->setCurrentRow(2); // the user selects junk
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        // The whole text is compared, file name and both byte counts included, since this is all
        // the user learns about what is wrong with the table.
        QCOMPARE(QString::fromStdString(session.recorder.messages[0].text),
                 QStringLiteral("コードテーブルが読めません：junk.CWD\n"
                                "5 バイトしかなく、開始・終了符号（16 バイト）に足りません"));
        QVERIFY(!child<QToolButton>(window, "playButton")->isEnabled());

        // Pairs an action with a name, which QVERIFY2 prints so that a failure tells which of the
        // two it was.
        struct Use {
            const char* name;
            std::function<void()> run;
        };
        for (const int row : {2, 3}) {
            // With the list's signals blocked, changing the row brings up no message of its own.
            // The one counted below therefore comes from converting or playing.
            const QSignalBlocker quiet(child<QListWidget>(window, "languageList"));
            child<QListWidget>(window, "languageList")->setCurrentRow(row);
            for (const Use& use :
                 {Use{"convert", [&] { window.convert(); }}, Use{"play", [&] { window.play(); }}}) {
                // The field is emptied before the messages are cleared and filled after it. A
                // message caused by clearing is dropped, while one caused by entering the text
                // would make two and fail the count.
                child<ImeLineEdit>(window, "inputEdit")->clear();
                session.recorder.messages.clear();
                child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("SOS"));
                use.run();
                QVERIFY2(session.recorder.messages.size() == 1, use.name);
                QVERIFY2(session.recorder.messages[0].text.starts_with(
                             row == 2 ? "コードテーブルが読めません：junk.CWD\n"
                                      : "コードテーブルが読めません：ODD.CWD\n長さ 21 バイト"),
                         session.recorder.messages[0].text.c_str());
                QVERIFY(!child<QToolButton>(window, "playButton")->isEnabled());
                // Neither action may leave Morse from an earlier conversion in the output.
                QVERIFY(child<QLabel>(window, "outputLabel")->text().isEmpty());
            }
        }
    }

    void aReceptionWithAnUnreadableTableWarnsOnce() {
        test::WindowSession session;
        writeBytes(session.dir.path() / "junk.CWD", 5);
        // The windows are built anew so that the table written above is found. References to
        // windows have to be fetched after this, because emplace() destroys the old ones.
        session.windows.emplace();
        DecodeWindow& decode = session.decode();
        ReceptionEngine& reception = session.windows->reception();
        reception.setSquelchLevel(10);
        reception.start(DetectorKind::Squelch);
        // Index 2 is junk, as the names come in the order ENGLISH, JAPANESE, junk. The engine is
        // already running when the decoding window joins it.
        decode.startReception(session.windows->languages().names(), 2);
        // Two seconds at a time: a tone, then silence.
        auto twoSeconds = [&](bool tone) {
            // 22050 samples are two seconds at 11025 a second. A tone is a square wave of 60 above
            // and below the middle value 128 with a period of 14 samples, about 788 Hz. It lasts
            // 5000 samples, and the rest of the buffer is silence.
            std::vector<std::uint8_t> samples(22050, 128);
            if (tone)
                for (std::size_t i = 0; i < 5000; ++i)
                    samples[i] = i % 14 < 7 ? 188 : 68;
            reception.feed(samples);
        };
        // The buffers are tone, silence, tone. The second tone meets the same unreadable table
        // while the first notice is still open, and it must not add another message.
        for (int buffer = 0; buffer < 3; ++buffer)
            twoSeconds(buffer % 2 == 0);
        QCOMPARE(session.recorder.messages.size(), std::size_t(1));
        QVERIFY(session.recorder.messages[0].text.starts_with(
            "コードテーブルが読めません：junk.CWD\n"));
        QCOMPARE(session.recorder.openNotices.size(), std::size_t(1)); // leaves the windows usable
        // Answering the notice is what allows the next one: the tone fed after it raises the count
        // from 1 to 2.
        session.recorder.answerNotices();
        twoSeconds(true);
        QCOMPARE(session.recorder.messages.size(), std::size_t(2)); // answered: said again
        session.recorder.answerNotices();
        decode.decode(); // asked for by hand: the box
        QCOMPARE(session.recorder.messages.size(), std::size_t(3));
    }

    // Qt Test calls this slot first and then runs the test of the same name once for each row.
    void theTwoReceiveWindowsArePlacedApart_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<bool>("sideBySide");
        // Side by side the windows need 702 + 492 = 1194 pixels, which fit into 1600.
        QTest::addRow("wide") << QRect(0, 0, 1600, 1000) << true;
        // The 1194 pixels fit into 1280 here, but the screen begins at x = 1920. A placement that
        // reckoned from 0 would land outside it.
        QTest::addRow("a second screen") << QRect(1920, 0, 1280, 1024) << true;
        // The width of 1194 does not fit into 1024, but one below the other the windows need 549 +
        // 268 = 817 of the 900 pixels in height.
        QTest::addRow("tall") << QRect(0, 0, 1024, 900) << false;
    }
    void theTwoReceiveWindowsArePlacedApart() {
        QFETCH(QRect, screen);
        QFETCH(bool, sideBySide);
        const QSize receive(702, 549);
        const QSize decode(492, 268);
        const auto [first, second] = placeSideBySide(receive, decode, screen);
        QCOMPARE(first.size(), receive);
        QCOMPARE(second.size(), decode);
        QVERIFY(!first.intersects(second));
        QVERIFY(screen.contains(first) && screen.contains(second));
        // QRect::right() and bottom() are the last pixel inside, so "greater than" already means
        // that the two do not share a column or a row.
        if (sideBySide)
            QVERIFY(second.left() > first.right() && second.top() == first.top());
        else
            QVERIFY(second.top() > first.bottom() && second.left() == first.left());
        // Too small for either: both on the screen, the symbol line of the
        // decoding window in sight below the receive window's buttons.
        const QRect tiny(0, 0, 800, 600);
        // Neither 1194 across nor 817 down fits into 800 × 600, so the windows must overlap. The
        // second goes into the bottom right corner, with its top left at 308, 332, and leaves the
        // upper part of the first free.
        const auto [a, b] = placeSideBySide(receive, decode, tiny);
        QVERIFY(tiny.contains(a) && tiny.contains(b));
        QCOMPARE(b.bottomRight(), tiny.bottomRight());
    }

    void theirPlacesAreRememberedInTheSettingsFile() {
        test::WindowSession session;
        // The script replaces the capture before the receive button is clicked, so that the test
        // does not depend on a sound device.
        CaptureScript::install(session.windows->capture());
        QTest::mouseClick(child<QToolButton>(session.mainWindow(), "receiveButton"),
                          Qt::LeftButton);
        // Side by side or one below the other wherever the screen has room
        // for both; a smaller screen is the placement's own case above.
        const QRect available = session.receive().screen()->availableGeometry();
        const QSize receiveSize = session.receive().frameGeometry().size();
        const QSize decodeSize = session.decode().frameGeometry().size();
        // Room in one direction is enough for the two to stay apart. On a screen with room in
        // neither, the check is skipped.
        if (receiveSize.width() + decodeSize.width() < available.width() ||
            receiveSize.height() + decodeSize.height() < available.height())
            QVERIFY(
                !session.receive().frameGeometry().intersects(session.decode().frameGeometry()));
        session.receive().move(40, 50);
        session.decode().move(300, 420);
        session.decode().resize(600, 300);
        // The places are changed before the main window is closed, because the settings file is
        // read straight afterwards and must already hold them.
        QVERIFY(session.mainWindow().close());
        std::ifstream file(session.dir.path() / "TLV.INI");
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        QVERIFY2(text.find("[Windows]") != std::string::npos, text.c_str());
        session.windows.emplace(); // the next start
        // The new windows have a capture of their own, so the script has to be installed again.
        CaptureScript::install(session.windows->capture());
        QTest::mouseClick(child<QToolButton>(session.mainWindow(), "receiveButton"),
                          Qt::LeftButton);
        // move() and pos() both include the window frame, while resize() and size() both leave it
        // out. Comparing like with like keeps the numbers the same whatever the frame measures.
        QCOMPARE(session.receive().pos(), QPoint(40, 50));
        QCOMPARE(session.decode().pos(), QPoint(300, 420));
        QCOMPARE(session.decode().size(), QSize(600, 300));
    }

    // Places in TLV.INI far off every screen, huge, or near the largest
    // number: the windows open on the screen, no larger than it.
    void storedPlacesOfAnySizeOpenOnTheScreen_data() {
        QTest::addColumn<QString>("places");
        // The sums still fit into an int, as -1000000 + 2000000000 = 1999000000. This row is about
        // places and sizes off the screen, without overflow.
        QTest::addRow("far off and huge") << "ReceiveWindow=-1000000,-10,2000000000,2000000000\n"
                                             "DecodeWindow=-1000000,-10,2000000000,2000000000";
        // 2147483647 is the largest 32-bit int, so x + width, or a right edge worked out from
        // them, no longer fits into one.
        QTest::addRow("near the largest number")
            << "ReceiveWindow=2147483000,2147483000,2147483647,2147483647\n"
               "DecodeWindow=2147483647,-2147483647,2147483647,2147483647";
        // The receive window starts at a good position and only its size is wrong. The decoding
        // window starts left of the screen, with a huge width but an ordinary height.
        QTest::addRow("on the screen and huge") << "ReceiveWindow=10,10,2000000000,2000000000\n"
                                                   "DecodeWindow=-300,5,2147483647,700";
    }
    void storedPlacesOfAnySizeOpenOnTheScreen() {
        QFETCH(QString, places);
        test::WindowSession session;
        // The windows are destroyed before the file is written, so nothing they store on the way
        // out can replace the places under test.
        session.windows.reset();
        // The temporary stream is closed at the end of the statement, before the new windows read
        // the file.
        std::ofstream(session.dir.path() / "TLV.INI") << "[Windows]\n"
                                                      << places.toStdString() << "\n";
        session.windows.emplace();
        session.mainWindow().show();
        CaptureScript::install(session.windows->capture());
        QTest::mouseClick(child<QToolButton>(session.mainWindow(), "receiveButton"),
                          Qt::LeftButton);
        const QRect available = session.receive().screen()->availableGeometry();
        // The frame is tested and not just the contents, so the title bar has to be on the screen
        // as well. The message gives the place and size, since the result depends on the screen of
        // the machine.
        for (QWidget* window :
             {static_cast<QWidget*>(&session.receive()), static_cast<QWidget*>(&session.decode())})
            QVERIFY2(available.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
                                    .arg(window->objectName())
                                    .arg(window->x())
                                    .arg(window->y())
                                    .arg(window->width())
                                    .arg(window->height())
                                    .arg(available.width())
                                    .arg(available.height())));
        QVERIFY(session.mainWindow().close());
    }

    void theSymbolFieldShowsEachDash() {
        test::WindowSession session;
        const QFont font = child<ImeLineEdit>(session.decode(), "symbolEdit")->font();
        // QFontInfo reports the font really in use. QFont would only repeat what was asked for,
        // even where a substitute has been taken.
        QVERIFY(QFontInfo(font).pixelSize() >= 16);
        const QFontMetrics metrics(font);
        // Fixed pitch: every half-width character, the dot among them, takes
        // the width of the dash.
        const QString dash = QStringLiteral("-");
        for (const QString& c : {QStringLiteral("･"), QStringLiteral("W"), QStringLiteral("i")})
            QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(dash));
        // Four dashes in a row must be exactly four times as wide as one, so that no kerning or
        // joining of neighbours closes them up.
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("----")),
                 4 * metrics.horizontalAdvance(dash));
        // The dash leaves a gap to the next one.
        QVERIFY(metrics.boundingRect(QLatin1Char('-')).width() + 2 <=
                metrics.horizontalAdvance(dash));
        QVERIFY(child<ImeLineEdit>(session.decode(), "symbolEdit")->height() >=
                metrics.height() + 4);
    }

    void eachPixelColumnShowsTheLowestToTheHighestOfItsSamples() {
        Reception r;
        // A short loud sample in every group of 83, never a group's first:
        // drawn from the first sample of each group, the view would be flat.
        const std::size_t size = 5 * 11025;
        // The loud samples lie at 40, 123, 206 and so on, each 40 samples into its group of 83.
        // Only a view that looks at the whole group can find them.
        r.receiveAndStop(loudSampleAt(size, 83, 40));
        // After stopping, the scale stands at the full length, so the picture below covers
        // everything received.
        QCOMPARE(child<QSlider>(r.receive(), "scaleSlider")->value(),
                 int(r.receive().receivedAudio().size()));
        const QImage view = child<WaveformView>(r.receive(), "waveformView")->grab().toImage();
        int tall = 0;
        // A column counts once, as soon as it has a blue pixel more than 50 above the middle line.
        // The lower half is not searched.
        for (int x = 0; x < view.width(); ++x)
            for (int y = 0; y < view.height() / 2 - 50; ++y)
                if (view.pixelColor(x, y) == QColor(Qt::blue)) {
                    ++tall;
                    break;
                }
        // Nine tenths of the columns are asked for, which leaves room for a few without a loud
        // sample.
        QVERIFY2(tall > view.width() * 9 / 10, qPrintable(QString::number(tall)));
    }

    void theScaleMovesInPowersOfTwoAndTheGrooveByAPage() {
        Reception r;
        r.receiveAndStop(Samples(5 * 11025, 128));
        QSlider* scale = child<QSlider>(r.receive(), "scaleSlider");
        QScrollBar* scroll = child<QScrollBar>(r.receive(), "scrollBar");
        // The full length need not be a power of two. It is read from the slider because the
        // number of samples received may fall short of the 55125 sent.
        const int all = scale->value();
        struct Step {
            QAbstractSlider::SliderAction action;
            int value;
        };
        // A page step does the same as a single step, one halving or doubling. The first step down
        // goes from the full length to 32768, the next power of two below it, and the step up from
        // 32768 stops at the full length instead of 65536. At the top a further step changes
        // nothing.
        for (const Step step : {Step{QAbstractSlider::SliderSingleStepSub, 32768},
                                Step{QAbstractSlider::SliderSingleStepSub, 16384},
                                Step{QAbstractSlider::SliderPageStepSub, 8192},
                                Step{QAbstractSlider::SliderPageStepAdd, 16384},
                                Step{QAbstractSlider::SliderSingleStepAdd, 32768},
                                Step{QAbstractSlider::SliderSingleStepAdd, all},
                                Step{QAbstractSlider::SliderPageStepAdd, all}}) {
            scale->triggerAction(step.action);
            QCOMPARE(scale->value(), step.value);
        }
        scale->setValue(4096);
        // The keys must go the same way as the actions: Page Down halves the scale and Page Up
        // doubles it.
        QTest::keyClick(scale, Qt::Key_PageDown);
        QCOMPARE(scale->value(), 2048);
        QTest::keyClick(scale, Qt::Key_PageUp);
        QCOMPARE(scale->value(), 4096);
        // Twenty halvings are more than 4096 = 2^12 can take, so the slider must come to rest at
        // its minimum.
        for (int i = 0; i < 20; ++i)
            scale->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(scale->value(), scale->minimum());

        // A click in the scroll bar's groove moves by the width of the view.
        scale->setValue(8192);
        // One page is the number of samples in view, so it follows the scale.
        QCOMPARE(scroll->pageStep(), 8192);
        // Starting from 1 and not 0 shows that the click adds a page, giving 8193, and does not
        // jump to a multiple of the page.
        scroll->setValue(1);
        const QRect groove = scroll->rect();
        // Three quarters along is well to the right of the handle, which sits at the left end
        // while the value is 1.
        QTest::mouseClick(scroll, Qt::LeftButton, {},
                          QPoint(groove.width() * 3 / 4, groove.center().y()));
        QCOMPARE(scroll->value(), 1 + 8192);
    }

    void theKeyingBarIsNotCoveredByTheScrollBar() {
        test::WindowSession session;
        ReceiveWindow& receive = session.receive();
        // The size it opens with, a larger one and a smaller one, as the layout has to keep the
        // two apart at each.
        for (const QSize size : {receive.size(), QSize(900, 700), QSize(500, 400)}) {
            receive.resize(size);
            QVERIFY(child<QScrollBar>(receive, "scrollBar")->geometry().top() >
                    child<WaveformView>(receive, "waveformView")->geometry().bottom());
        }
    }

    void everyControlHasANameAndEveryWindowIsAFrame() {
        test::WindowSession session;
        // Declared before the dialogs that are given it, so that it is destroyed after them.
        CaptureOwner capture;
        SoundOptionsDialog options(session.settings(), capture);
        RecorderDialog recorder(session.settings(), capture);
        CodeTable table;
        TableEditorDialog editor(table);
        session.decode().setLanguages({QStringLiteral("ENGLISH")}, 0);
        QWidget* windows[] = {&session.mainWindow(),
                              &session.receive(),
                              &session.decode(),
                              &options,
                              &recorder,
                              &editor};
        QStringList everyUnnamed;
        for (QWidget* window : windows) {
            // Showing the window comes first because the walk skips invisible nodes.
            window->show();
            QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
            QVERIFY(top);
            QVERIFY2(top->role() == QAccessible::Window || top->role() == QAccessible::Dialog,
                     qPrintable(window->windowTitle()));
            // A screen reader announces the window by this name, so it must be the same as the
            // title.
            QCOMPARE(top->text(QAccessible::Name), window->windowTitle());
            // The findings of each window are gathered under its title and tested after the loop,
            // so one failure lists the unnamed controls of all six windows.
            QStringList unnamed;
            collectUnnamed(top, unnamed);
            if (!unnamed.isEmpty())
                everyUnnamed << window->windowTitle() + QStringLiteral(": ") +
                                    unnamed.join(QStringLiteral(", "));
        }
        QVERIFY2(everyUnnamed.isEmpty(), qPrintable(everyUnnamed.join(QLatin1Char('\n'))));
        // The tool buttons are named by their captions; the output by its text.
        MainWindow& main = session.mainWindow();
        QCOMPARE(child<QToolButton>(main, "clearButton")->accessibleName(),
                 QStringLiteral("クリア"));
        QCOMPARE(child<QToolButton>(main, "convertButton")->accessibleName(),
                 QStringLiteral("変換"));
        // Asked through the accessibility interface, which is what a screen reader sees. The two
        // checks above read the property set on the button itself.
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QToolButton>(main, "playButton"))
                     ->text(QAccessible::Name),
                 QStringLiteral("モールス再生"));
        child<ImeLineEdit>(main, "inputEdit")->setText(QStringLiteral("SOS"));
        main.convert();
        // The expected name begins with a space because the converted text does: the label hands
        // its text on unchanged.
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QLabel>(main, "outputLabel"))
                     ->text(QAccessible::Name),
                 QStringLiteral(" ･･･ --- ･･･"));
    }
};

// The application object comes before any widget and the fonts before the first window, as the
// checks on pitch and line height depend on them. The number of failed tests is the exit code.
int main(int argc, char** argv) {
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    ReadingAndHearingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReadingAndHearingTest.moc"
