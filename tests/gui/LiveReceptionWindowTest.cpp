// The receive window with the filter detector: the text grows as the sound
// comes, a click on the waterfall holds the detector to a station, and the
// speed and pitch read are shown.
#include "bench/TestRecording.h"
#include "core/playback/MorseRender.h"
#include "core/receive/FilterDetector.h"
#include "core/receive/LiveText.h"
#include "core/receive/ReceptionEngine.h"
#include "core/settings/Settings.h"
#include "gui/DecodeWindow.h"
#include "gui/ReceiveWindow.h"
#include "gui/SoundOptionsDialog.h"
#include "gui/WaterfallView.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/ReceptionSession.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace telvane;
using telvane::test::child;
using Samples = std::vector<std::uint8_t>;

namespace {

// The text as the decoding window shows it, with single spaces.
QString words(QString text) {
    return text.simplified();
}

// Two stations at once, as a receiver hears them side by side.
Samples mixed(const Samples& a, const Samples& b) {
    Samples out(std::max(a.size(), b.size()), 128);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int sum = (i < a.size() ? a[i] - 128 : 0) + (i < b.size() ? b[i] - 128 : 0);
        out[i] = static_cast<std::uint8_t>(std::clamp(128 + sum, 0, 255));
    }
    return out;
}

// The recordings' alphabet: the bundled English table holds all of it.
Recording station(std::uint32_t seed, double pitch_hz, double wpm, std::size_t characters) {
    RecordingConditions conditions;
    conditions.seed = seed;
    conditions.pitch_hz = pitch_hz;
    conditions.wpm = wpm;
    conditions.characters = characters;
    conditions.level = 0.2;
    conditions.snr_db = 15;
    return makeRecording(conditions);
}

} // namespace

class LiveReceptionWindowTest : public QObject {
    Q_OBJECT

    struct Reception : test::ReceptionSession {
        Reception() { session.settings().useFilterDetector = true; }
    };

private slots:
    void theTextGrowsBlockByBlockAndWhatIsFinalStays() {
        Reception r;
        r.open();
        QVERIFY(r.receive().bufferBytes() <= 1102); // at most 100 ms
        const Recording recording = station(7, 700, 20, 24);
        LiveText live;
        const TableLookup lookup = [](const std::string& code, std::int32_t) {
            const char c = characterOf(code);
            return c == '*' ? std::string() : std::string(1, c);
        };
        QString finalText;
        QString shown;
        int blocks = 0, grown = 0, grownBetweenTwoSeconds = 0;
        const std::size_t block = r.receive().bufferBytes();
        // Block by block through the capture seam, as the device hands them over.
        for (std::size_t at = 0; at + block <= recording.samples.size(); at += block) {
            r.script->feed(Samples(recording.samples.begin() + std::ptrdiff_t(at),
                                   recording.samples.begin() + std::ptrdiff_t(at + block)));
            QTRY_COMPARE(r.receive().receivedAudio().size(), at + block);
            ++blocks;
            const QString now = child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText();
            if (now.size() > shown.size()) {
                ++grown;
                grownBetweenTwoSeconds += (at + block) % 22050 >= block;
            }
            shown = now;
            // The text made final so far is shown, unchanged, at the start.
            const auto& detector = r.receive().receiver();
            finalText += QString::fromStdString(
                live.update(detector.symbolText(), detector.finalLength(), lookup).finalAdded);
            QVERIFY2(now.startsWith(finalText), qPrintable(now + " / " + finalText));
        }
        // A character appears in the block where it is read, not every two
        // seconds: more growth than two-second boundaries, most between them.
        const int twoSecondBoundaries = static_cast<int>(recording.samples.size() / 22050);
        QVERIFY2(grown > 2 * twoSecondBoundaries, qPrintable(QString::number(grown)));
        QVERIFY(grownBetweenTwoSeconds > grown / 2);
        r.receive().stop();
        QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                 QString::fromStdString(recording.text));
    }

    void aClickOnTheWaterfallHoldsTheDetectorToThatStationAcrossARestart() {
        const Recording low = station(21, 600, 20, 14);
        const Recording high = station(22, 1300, 20, 14);
        const Samples both = mixed(low.samples, high.samples);
        const Samples firstSeconds(both.begin(), both.begin() + 3 * 11025);
        {
            Reception r;
            r.open();
            WaterfallView& waterfall = *child<WaterfallView>(r.receive(), "waterfallView");
            QVERIFY(!child<QPushButton>(r.receive(), "automaticPitchButton")->isEnabled());
            r.hear(firstSeconds);
            QVERIFY(waterfall.rowsFilled() > 40);
            // A click a little beside the higher station finds its pitch.
            QTest::mouseClick(&waterfall, Qt::LeftButton, Qt::NoModifier,
                              QPoint(waterfall.xOf(1312), waterfall.height() / 2));
            const FilterDetector* detector = r.receive().filterDetector();
            QVERIFY(detector && detector->lockedPitch());
            QVERIFY2(std::abs(*detector->lockedPitch() - 1300) <= 6,
                     qPrintable(QString::number(*detector->lockedPitch())));
            QVERIFY(std::abs(r.session.settings().filterPitch_hz - 1300) <= 6);
            QVERIFY(waterfall.lockedPitch());
            QVERIFY(child<QPushButton>(r.receive(), "automaticPitchButton")->isEnabled());
            // The next reception reads that station alone.
            r.receive().stop();
            QTest::mouseClick(child<QPushButton>(r.receive(), "acquireButton"), Qt::LeftButton);
            QVERIFY(r.receive().filterDetector()->lockedPitch());
            r.hear(both);
            r.receive().stop();
            QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                     QString::fromStdString(high.text));

            // Closing the main window stores the pitch; the next start holds it.
            const std::int32_t stored = r.session.settings().filterPitch_hz;
            r.session.mainWindow().close();
            r.session.windows.reset();
            r.session.windows.emplace();
            r.script = CaptureScript::install(r.session.windows->capture());
            QCOMPARE(r.session.settings().filterPitch_hz, stored);
            r.open();
            QVERIFY(r.receive().filterDetector()->lockedPitch() == std::optional<double>(stored));
            QVERIFY(child<WaterfallView>(r.receive(), "waterfallView")->lockedPitch() ==
                    std::optional<double>(stored));
            r.hear(both);
            r.receive().stop();
            QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                     QString::fromStdString(high.text));

            // 「自動」 lets the detector search again.
            QTest::mouseClick(child<QPushButton>(r.receive(), "automaticPitchButton"),
                              Qt::LeftButton);
            QCOMPARE(r.session.settings().filterPitch_hz, 0);
            QVERIFY(!r.receive().filterDetector()->lockedPitch());
            QVERIFY(!child<WaterfallView>(r.receive(), "waterfallView")->lockedPitch());
            QVERIFY(!child<QPushButton>(r.receive(), "automaticPitchButton")->isEnabled());
            // A right click asks the same.
            QTest::mouseClick(
                child<WaterfallView>(r.receive(), "waterfallView"), Qt::LeftButton, Qt::NoModifier,
                QPoint(child<WaterfallView>(r.receive(), "waterfallView")->xOf(600), 60));
            QVERIFY(r.receive().filterDetector()->lockedPitch());
            QTest::mouseClick(child<WaterfallView>(r.receive(), "waterfallView"), Qt::RightButton,
                              Qt::NoModifier, QPoint(10, 60));
            QVERIFY(!r.receive().filterDetector()->lockedPitch());
        }
    }

    // A station keyed at one of the program's speeds reads as the speed the
    // sound options show for that level: one measure, one rounding.
    void theSpeedReadIsTheSpeedSet_data() {
        QTest::addColumn<int>("level");
        for (int level : {4, 5, 6, 8, 9})
            QTest::addRow("level %d", level) << level;
    }
    void theSpeedReadIsTheSpeedSet() {
        QFETCH(int, level);
        Reception r;
        r.session.settings().playLevel = level;
        SoundOptionsDialog options(r.session.settings(), r.session.windows->capture());
        const QString set = child<QLabel>(options, "wpmLabel")->text();
        r.open();
        std::string paris;
        for (int word = 0; word < 6; ++word)
            paris += " \xA5--\xA5 \xA5- \xA5-\xA5 \xA5\xA5 \xA5\xA5\xA5 "; // PARIS and a word gap
        const Samples sound = renderPlayback(paris, timingForLevel(level));
        // The last word still sounding.
        const Samples keyed(sound.begin(), sound.end() - std::ptrdiff_t(sound.size() / 12));
        r.hear(keyed);
        const QString read = child<QLabel>(r.receive(), "signalLabel")->text();
        QVERIFY2(read.startsWith(set + QLatin1Char(' ')),
                 qPrintable(QStringLiteral("set %1, read %2").arg(set, read)));
        r.receive().stop();
    }

    // A steady carrier keys nothing: no speed is shown for it, at its start
    // nor after keying that it follows.
    void aSteadyCarrierShowsNoSpeed() {
        Reception r;
        r.open();
        // Whole blocks each time, so that each piece is taken whole.
        const std::size_t block = r.receive().bufferBytes();
        auto whole = [block](Samples samples) {
            samples.resize(samples.size() / block * block);
            return samples;
        };
        auto tone = [block](double seconds) {
            Samples samples(std::size_t(seconds * 11025) / block * block);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] =
                    std::uint8_t(std::lround(128 + 60 * std::sin(2 * M_PI * 700 * i / 11025.0)));
            return samples;
        };
        r.hear(tone(5));
        QCOMPARE(child<QLabel>(r.receive(), "signalLabel")->text(), QString());
        const Recording recording = station(5, 700, 20, 12);
        r.hear(whole(recording.samples));
        r.hear(tone(4));
        QCOMPARE(child<QLabel>(r.receive(), "signalLabel")->text(), QString());
        r.receive().stop();
    }

    void aClickBesideASilentTraceLocksItsPitch() {
        Reception r;
        r.open();
        const Recording station1400 = station(45, 1400, 20, 10);
        // The station sends, then falls silent for three seconds.
        Samples sound(station1400.samples.begin(),
                      station1400.samples.begin() + std::ptrdiff_t(4 * 11025));
        sound.resize(sound.size() + 3 * 11025, 128);
        r.hear(sound);
        WaterfallView& waterfall = *child<WaterfallView>(r.receive(), "waterfallView");
        QTest::mouseClick(&waterfall, Qt::LeftButton, Qt::NoModifier,
                          QPoint(waterfall.xOf(1379), waterfall.height() / 2));
        QVERIFY(r.session.settings().filterPitch_hz != 0);
        QVERIFY2(std::abs(r.session.settings().filterPitch_hz - 1400) <= 6,
                 qPrintable(QString::number(r.session.settings().filterPitch_hz)));
        r.receive().stop();
    }

    // Held 21 Hz beside a station, the detector finds the station; the mark
    // of the lock moves onto the pitch it found once it has found it.
    void theLockMarkStandsOnThePitchFound() {
        Reception r;
        r.session.settings().filterPitch_hz = 1379;
        r.open();
        WaterfallView& waterfall = *child<WaterfallView>(r.receive(), "waterfallView");
        QCOMPARE(waterfall.markedPitch(), std::optional<double>(1379)); // nothing heard yet
        const Recording station1400 = station(45, 1400, 20, 10);
        r.hear(Samples(station1400.samples.begin(),
                       station1400.samples.begin() + std::ptrdiff_t(4 * 11025)));
        const FilterDetector* detector = r.receive().filterDetector();
        QVERIFY(detector);
        QVERIFY2(std::abs(detector->pitch_hz() - 1400) <= 3,
                 qPrintable(QString::number(detector->pitch_hz())));
        QCOMPARE(waterfall.lockedPitch(), std::optional<double>(1379)); // still held there
        QVERIFY(waterfall.markedPitch());
        QVERIFY(std::abs(*waterfall.markedPitch() - detector->pitch_hz()) < 0.5);
        // Drawn there: the red triangle on the scale points at the found pitch.
        const QImage image = waterfall.grab().toImage();
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 1) == QColor(255, 40, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        QVERIFY(right >= left);
        const int centre = (left + right) / 2;
        QVERIFY2(std::abs(centre - waterfall.xOf(detector->pitch_hz())) <= 1,
                 qPrintable(QString("%1 / %2").arg(centre).arg(waterfall.xOf(1400))));
        QVERIFY(std::abs(centre - waterfall.xOf(1379)) >= 3);
        r.receive().stop();
    }

    void theArrowKeysGoFromSignalToSignal() {
        const Recording low = station(51, 600, 20, 14);
        const Recording high = station(52, 1300, 20, 14);
        const Samples both = mixed(low.samples, high.samples);
        Reception r;
        r.open();
        r.hear(Samples(both.begin(), both.begin() + 4 * 11025));
        WaterfallView& waterfall = *child<WaterfallView>(r.receive(), "waterfallView");
        QCOMPARE(waterfall.focusPolicy(), Qt::StrongFocus);
        const std::vector<double> found = waterfall.signalPitches();
        QCOMPARE(found.size(), std::size_t{2});
        auto held = [&] { return r.session.settings().filterPitch_hz; };
        // Nothing held: the first key goes to the lowest signal (or the one
        // the detector follows, and on from it).
        r.session.settings().filterPitch_hz = 0;
        r.receive().onAutomaticPitch();
        QTest::keyClick(&waterfall, Qt::Key_Left);
        QTest::keyClick(&waterfall, Qt::Key_Left);
        QVERIFY2(std::abs(held() - 600) <= 6, qPrintable(QString::number(held())));
        QTest::keyClick(&waterfall, Qt::Key_Right);
        QVERIFY2(std::abs(held() - 1300) <= 6, qPrintable(QString::number(held())));
        // A screen reader is told which signal, of how many, at what pitch.
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^局 2/2: (\\d+) Hz$"))
                .match(waterfall.accessibleDescription());
        QVERIFY2(said.hasMatch(), qPrintable(waterfall.accessibleDescription()));
        QVERIFY(std::abs(said.captured(1).toInt() - held()) <= 1);
        QTest::keyClick(&waterfall, Qt::Key_Right); // the last one: stays
        QVERIFY(std::abs(held() - 1300) <= 6);
        QTest::keyClick(&waterfall, Qt::Key_Left);
        QVERIFY(std::abs(held() - 600) <= 6);
        // Escape lets the detector search again.
        QTest::keyClick(&waterfall, Qt::Key_Escape);
        QCOMPARE(held(), 0);
        r.receive().stop();
    }

    void aSelectionAndTheCaretSurviveTextArriving() {
        Reception r;
        r.open();
        const Recording recording = station(41, 700, 20, 40);
        const std::size_t block = r.receive().bufferBytes();
        const std::size_t half = recording.samples.size() / 2 / block * block;
        r.hear(
            Samples(recording.samples.begin(), recording.samples.begin() + std::ptrdiff_t(half)));
        QPlainTextEdit& text = *child<QPlainTextEdit>(r.decode(), "decodedText");
        const QString before = text.toPlainText();
        QVERIFY2(before.simplified().size() > 8, qPrintable(before));
        // The user selects a few letters of what was read so far.
        QTextCursor selection(text.document());
        selection.setPosition(2);
        selection.setPosition(6, QTextCursor::KeepAnchor);
        text.setTextCursor(selection);
        const QString selected = text.textCursor().selectedText();
        QTextDocument* document = text.document();
        int rewrittenFromStart = 0;
        connect(document, &QTextDocument::contentsChange, this,
                [&](int from, int, int) { rewrittenFromStart += from == 0; });
        // The rest arrives block by block through the capture.
        for (std::size_t at = half; at + block <= recording.samples.size(); at += block) {
            r.script->feed(Samples(recording.samples.begin() + std::ptrdiff_t(at),
                                   recording.samples.begin() + std::ptrdiff_t(at + block)));
            QTRY_COMPARE(r.receive().receivedAudio().size(), at + block);
        }
        QVERIFY(text.toPlainText().size() > before.size());
        QCOMPARE(text.textCursor().selectionStart(), 2);
        QCOMPARE(text.textCursor().selectionEnd(), 6);
        QCOMPARE(text.textCursor().selectedText(), selected);
        QCOMPARE(rewrittenFromStart, 0);
        r.receive().stop();
        QCOMPARE(words(text.toPlainText()), QString::fromStdString(recording.text));
        QCOMPARE(text.textCursor().selectedText(), selected);
    }

    void aScreenReaderHearsTheFinalTextOnce() {
        // A screen reader hears a text field's insertions (AT-SPI's
        // text-changed:insert, which Qt raises from the document's changes):
        // what became final is never taken away and said again.
        Reception r;
        r.open();
        const Recording recording = station(43, 800, 22, 30);
        QTextDocument* document = child<QPlainTextEdit>(r.decode(), "decodedText")->document();
        const ReceptionEngine& engine = r.session.windows->reception();
        int finalShown = 0;
        int touchedFinal = 0;
        int inserted = 0;
        connect(document, &QTextDocument::contentsChange, this, [&](int from, int, int added) {
            touchedFinal += from < finalShown;
            inserted += added;
        });
        const std::size_t block = r.receive().bufferBytes();
        for (std::size_t at = 0; at + block <= recording.samples.size(); at += block) {
            finalShown = static_cast<int>(engine.report().finalText.size());
            r.script->feed(Samples(recording.samples.begin() + std::ptrdiff_t(at),
                                   recording.samples.begin() + std::ptrdiff_t(at + block)));
            QTRY_COMPARE(r.receive().receivedAudio().size(), at + block);
        }
        r.receive().stop();
        const QString shown = child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText();
        QCOMPARE(words(shown), QString::fromStdString(recording.text));
        QCOMPARE(touchedFinal, 0);
        // Each letter is said a few times at most (the tail's letter is read
        // anew as its elements sound: E, I, S, H), not the whole text again
        // with every block.
        QVERIFY2(inserted < 4 * shown.size(), qPrintable(QString::number(inserted)));
    }

    void theSpeedAndPitchReadAreShown_data() {
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("pitch");
        QTest::newRow("15 WPM at 500 Hz") << 15.0 << 500.0;
        QTest::newRow("25 WPM at 800 Hz") << 25.0 << 800.0;
        QTest::newRow("35 WPM at 1200 Hz") << 35.0 << 1200.0;
    }

    void theSpeedAndPitchReadAreShown() {
        QFETCH(double, wpm);
        QFETCH(double, pitch);
        Reception r;
        r.open();
        QCOMPARE(child<QLabel>(r.receive(), "signalLabel")->text(), QString());
        const Recording recording = station(31, pitch, wpm, 30);
        // Most of the recording: the station is still sending.
        r.hear(
            Samples(recording.samples.begin(),
                    recording.samples.begin() + std::ptrdiff_t(recording.samples.size() * 3 / 4)));
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("^(\\d+) WPM (\\d+) Hz$"))
                .match(child<QLabel>(r.receive(), "signalLabel")->text());
        QVERIFY2(shown.hasMatch(), qPrintable(child<QLabel>(r.receive(), "signalLabel")->text()));
        QVERIFY2(std::abs(shown.captured(1).toDouble() - wpm) <= 0.1 * wpm,
                 qPrintable(shown.captured(0)));
        QVERIFY2(std::abs(shown.captured(2).toDouble() - pitch) <= 10,
                 qPrintable(shown.captured(0)));
        // Silence: nothing is read, and the label is blank.
        r.hear(Samples(4 * 11025, 128));
        QCOMPARE(child<QLabel>(r.receive(), "signalLabel")->text(), QString());
        r.receive().stop();
    }
};

int main(int argc, char** argv) {
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    LiveReceptionWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LiveReceptionWindowTest.moc"
