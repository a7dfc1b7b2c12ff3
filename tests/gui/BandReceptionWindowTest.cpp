// The receive window reading every signal of the band: a row per station in
// pitch order with its text as it is sent, the pitches on the waterfall, a
// row or a trace chosen by mouse or keyboard followed in the decoding window,
// the spots listed, and the choice kept.
#include "bench/TestRecording.h"
#include "core/receive/ReceptionEngine.h"
#include "core/settings/Settings.h"
#include "gui/BandListModel.h"
#include "gui/BandPanel.h"
#include "gui/DecodeWindow.h"
#include "gui/ReceiveWindow.h"
#include "gui/SpotListModel.h"
#include "gui/WaterfallView.h"
#include "platform/audio/CaptureOwner.h"
#include "tests/support/FindChild.h"
#include "tests/support/ReceptionSession.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace telvane;
using telvane::test::child;
using Samples = std::vector<std::uint8_t>;

namespace {

Samples mixed(const std::vector<const Samples*>& stations) {
    std::size_t length = 0;
    for (const Samples* s : stations)
        length = std::max(length, s->size());
    Samples out(length, 128);
    for (std::size_t i = 0; i < length; ++i) {
        int sum = 0;
        for (const Samples* s : stations)
            sum += i < s->size() ? (*s)[i] - 128 : 0;
        out[i] = static_cast<std::uint8_t>(std::clamp(128 + sum, 0, 255));
    }
    return out;
}

Recording station(std::uint32_t seed, double pitch_hz, double wpm, const std::string& text) {
    RecordingConditions conditions;
    conditions.seed = seed;
    conditions.pitch_hz = pitch_hz;
    conditions.wpm = wpm;
    conditions.text = text;
    conditions.level = 0.2;
    conditions.snr_db = 20;
    return makeRecording(conditions);
}

QString words(const QString& text) {
    return text.simplified();
}

} // namespace

class BandReceptionWindowTest : public QObject {
    Q_OBJECT

    struct Reception : test::ReceptionSession {
        Reception() {
            session.settings().useFilterDetector = true;
            session.settings().readWholeBand = true;
        }
        QTableView& table() { return *child<QTableView>(receive(), "bandSignalTable"); }
        const BandListModel& rows() {
            return child<BandPanel>(receive(), "bandPanel")->signalList();
        }
        // As the session hears it, and the rows drawn.
        void hear(const Samples& sound) {
            ReceptionSession::hear(sound);
            QCoreApplication::processEvents();
        }
        QString rowText(int row) {
            return rows()
                .data(rows().index(row, BandListModel::TextColumn), Qt::DisplayRole)
                .toString();
        }
        void clickRow(int row) {
            const QRect cell = table().visualRect(rows().index(row, BandListModel::TextColumn));
            QTest::mouseClick(table().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        }
    };

private slots:
    void everyStationHasARowAndTheOneChosenIsFollowed() {
        const Recording low = station(71, 600, 18, "CQ CQ DE JA1ABC JA1ABC K");
        const Recording high = station(72, 1400, 28, "TEST DE 7K4XYZ 7K4XYZ TEST QRL");
        const Samples both = mixed({&low.samples, &high.samples});
        Reception r;
        r.open();
        QVERIFY(child<BandPanel>(r.receive(), "bandPanel")->isVisible());
        QVERIFY(child<QCheckBox>(r.receive(), "wholeBandCheck")->isChecked());
        QVERIFY(child<QCheckBox>(r.receive(), "wholeBandCheck")->isEnabled());
        // Two thirds of the sound, then the rest: each row's text grows.
        const std::size_t block = r.receive().bufferBytes();
        const std::size_t part = both.size() * 2 / 3 / block * block;
        r.hear(Samples(both.begin(), both.begin() + std::ptrdiff_t(part)));
        QTRY_COMPARE(r.rows().rowCount(), 2);
        QVERIFY2(std::abs(r.rows().signalAt(0).pitch_hz - 600) <= 10,
                 qPrintable(QString::number(r.rows().signalAt(0).pitch_hz)));
        QVERIFY2(std::abs(r.rows().signalAt(1).pitch_hz - 1400) <= 10,
                 qPrintable(QString::number(r.rows().signalAt(1).pitch_hz)));
        const QString lowSoFar = words(r.rowText(0));
        const QString highSoFar = words(r.rowText(1));
        QVERIFY2(QString::fromStdString(low.text).startsWith(lowSoFar.left(6)) &&
                     lowSoFar.size() >= 6,
                 qPrintable(lowSoFar));
        QVERIFY2(QString::fromStdString(high.text).startsWith(highSoFar.left(6)) &&
                     highSoFar.size() >= 6,
                 qPrintable(highSoFar));
        // Each pitch is labelled on the waterfall.
        WaterfallView& waterfall = *child<WaterfallView>(r.receive(), "waterfallView");
        QCOMPARE(waterfall.bandMarks().size(), std::size_t{2});

        // A click on the higher row: the decoding window shows that station.
        r.clickRow(1);
        const int highId = r.rows().signalAt(1).id;
        QCOMPARE(r.receive().followedSignal(), std::optional<int>(highId));
        QCOMPARE(r.decode().followedSignal(), std::optional<int>(highId));
        QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                 words(r.rowText(1)));
        QVERIFY(std::abs(r.session.settings().filterPitch_hz - 1400) <= 10);

        r.hear(Samples(both.begin() + std::ptrdiff_t(part), both.end()));
        QVERIFY(words(r.rowText(0)).size() > lowSoFar.size());
        QVERIFY(words(r.rowText(1)).size() > highSoFar.size());
        r.receive().stop();
        QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                 QString::fromStdString(high.text));
        QCOMPARE(words(r.rowText(1)), QString::fromStdString(high.text));

        // The arrow key goes to the row below in pitch, and the window follows it.
        r.table().setFocus();
        QTest::keyClick(&r.table(), Qt::Key_Up);
        QCOMPARE(r.receive().followedSignal(), std::optional<int>(r.rows().signalAt(0).id));
        QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                 QString::fromStdString(low.text));

        // A click on the higher trace follows it again.
        QTest::mouseClick(&waterfall, Qt::LeftButton, Qt::NoModifier,
                          QPoint(waterfall.xOf(1390), waterfall.height() / 2));
        QCOMPARE(r.receive().followedSignal(), std::optional<int>(highId));
        QCOMPARE(words(child<QPlainTextEdit>(r.decode(), "decodedText")->toPlainText()),
                 QString::fromStdString(high.text));

        // Each call sent twice is spotted.
        const SpotListModel& spots = child<BandPanel>(r.receive(), "bandPanel")->spotList();
        QStringList calls;
        for (int row = 0; row < spots.rowCount(); ++row)
            calls << spots.spotAt(row).call;
        QVERIFY2(calls.contains(QStringLiteral("JA1ABC")) &&
                     calls.contains(QStringLiteral("7K4XYZ")),
                 qPrintable(calls.join(QLatin1Char(' '))));
        for (int row = 0; row < spots.rowCount(); ++row)
            if (spots.spotAt(row).call == QStringLiteral("JA1ABC"))
                QVERIFY(spots.spotAt(row).cq);
    }

    // A screen reader meets the list as a table whose cells say their units,
    // and a row that went silent says so.
    void aScreenReaderReadsEveryRow() {
        BandListModel model;
        model.setSignal(
            {3, 1250, 22, 14, true, QStringLiteral("JA1ABC"), QStringLiteral("DE JA1ABC")});
        model.setSignal({1, 480, 0, 6, false, QString(), QStringLiteral("E T")});
        QTableView table;
        table.setModel(&model);
        table.setAccessibleName(QStringLiteral("信号一覧"));
        table.show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&table);
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->tableInterface()->rowCount(), 2);
        auto said = [&](int row, int column) {
            QAccessibleInterface* cell = list->tableInterface()->cellAt(row, column);
            return cell ? cell->text(QAccessible::Name) : QString();
        };
        QCOMPARE(said(0, BandListModel::PitchColumn), QStringLiteral("480 Hz"));
        QCOMPARE(said(0, BandListModel::WpmColumn), QStringLiteral("速度不明"));
        QCOMPARE(said(1, BandListModel::PitchColumn), QStringLiteral("1250 Hz"));
        QCOMPARE(said(1, BandListModel::WpmColumn), QStringLiteral("22 WPM"));
        QCOMPARE(said(1, BandListModel::CallColumn), QStringLiteral("JA1ABC"));
        QAccessibleInterface* silent = list->tableInterface()->cellAt(0, BandListModel::TextColumn);
        QVERIFY(silent);
        QCOMPARE(silent->text(QAccessible::Description), QStringLiteral("停止中"));
        // A pitch that drifts past a neighbour's moves the row, keeping the order.
        model.setSignal({1, 1300, 18, 6, true, QString(), QStringLiteral("E T")});
        QCOMPARE(model.signalAt(0).id, 3);
        QCOMPARE(model.signalAt(1).id, 1);
    }

    void theChoiceIsKeptAndTheOneStationReadingReturnsWithoutIt() {
        Reception r;
        r.open();
        ReceiveWindow& window = r.receive();
        const int wide = window.width();
        QVERIFY(child<BandPanel>(window, "bandPanel")->isVisible());
        window.stop();
        // Off: the window gives the list's room back and reads one station.
        child<QCheckBox>(window, "wholeBandCheck")->setChecked(false);
        QVERIFY(!child<BandPanel>(window, "bandPanel")->isVisible());
        QVERIFY(window.width() < wide);
        QVERIFY(!r.session.settings().readWholeBand);
        QCOMPARE(r.session.windows->reception().scope(), ReceptionScope::OneSignal);
        // The squelch detector reads one station: the choice waits, greyed.
        child<QCheckBox>(window, "wholeBandCheck")->setChecked(true);
        QCOMPARE(window.width(), wide);
        child<QCheckBox>(window, "filterDetectorCheck")->setChecked(false);
        QVERIFY(!child<QCheckBox>(window, "wholeBandCheck")->isEnabled());
        QVERIFY(child<QCheckBox>(window, "wholeBandCheck")->isChecked());
        QVERIFY(!child<BandPanel>(window, "bandPanel")->isVisible());
        QCOMPARE(r.session.windows->reception().scope(), ReceptionScope::OneSignal);
        child<QCheckBox>(window, "filterDetectorCheck")->setChecked(true);
        QVERIFY(child<BandPanel>(window, "bandPanel")->isVisible());
        QCOMPARE(r.session.windows->reception().scope(), ReceptionScope::WholeBand);
        // Stored in TLV.INI and read at the next start.
        r.session.mainWindow().close();
        r.session.windows.reset();
        r.session.windows.emplace();
        QVERIFY(r.session.settings().readWholeBand);
        QVERIFY(child<QCheckBox>(r.session.receive(), "wholeBandCheck")->isChecked());
    }
};

QTEST_MAIN(BandReceptionWindowTest)
#include "BandReceptionWindowTest.moc"
