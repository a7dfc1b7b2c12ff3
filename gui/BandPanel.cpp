/*
 * Shows the signals and spots of a whole-band reception in two tables fed by the engine's watcher
 * calls. Reports on signals only note an id in `changed_`; one zero-delay timer then runs
 * `refresh()`, which reads each noted signal's report and writes its row, while spots go straight
 * to their own model. In the other direction, a row picked by the user leaves as `signalChosen`,
 * and the owner answers through `setFollowed()`. `selecting_` separates the two directions: it is
 * set while the code itself moves the current row, so that such moves are not taken for a choice.
 */
#include "gui/BandPanel.h"

#include "platform/cp932/Cp932Codec.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace telvane {

namespace {

void setUpTable(QTableView& table) {
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list; the arrow keys go from row to row.
    table.setTabKeyNavigation(false);
    table.setWordWrap(false);
    table.setAlternatingRowColors(true);
    table.verticalHeader()->setVisible(false);
    // Row heights are fixed from the font, so no row is measured when its text changes. The
    // vertical header sets them even while hidden.
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 4);
    table.horizontalHeader()->setHighlightSections(false);
    table.horizontalHeader()->setStretchLastSection(true);
}

// The end of a signal's text, as much as a row shows: the text of an hour is
// not converted again with every letter. A cut may fall inside a two-byte
// character, so what comes before the first space after it is left out.
QString shownTail(const std::string& text) {
    constexpr std::size_t kTailBytes = 400;
    if (text.size() <= kTailBytes)
        return fromCp932(text);
    // With 1000 bytes the cut is at 600; a space found at 604 makes the text start at 605. A space
    // byte cannot be the second half of a CP932 character, so the start after it is a whole one.
    // With no space after the cut, the text starts at the cut itself.
    const std::size_t cut = text.size() - kTailBytes;
    const std::size_t space = text.find(' ', cut);
    return fromCp932(text.substr(space == std::string::npos ? cut : space + 1));
}

} // namespace

BandPanel::BandPanel(ReceptionEngine& reception, QWidget* parent)
    : QWidget(parent), reception_(reception) {
    setObjectName(QStringLiteral("bandPanel"));
    signalsLabel = new QLabel(QStringLiteral("信号一覧(&L)"), this);
    signalsLabel->setObjectName(QStringLiteral("bandSignalsLabel"));
    signalTable = new QTableView(this);
    signalTable->setObjectName(QStringLiteral("bandSignalTable"));
    // The model comes before the column widths and before the connection to `selectionModel()`:
    // the columns exist only with it, and setting a model gives the view a new selection model.
    signalTable->setModel(&signals_);
    setUpTable(*signalTable);
    // The end of a long text is what was sent last: it stays in sight.
    signalTable->setTextElideMode(Qt::ElideLeft);
    signalTable->setAccessibleName(QStringLiteral("信号一覧"));
    signalTable->setAccessibleDescription(
        QStringLiteral("ピッチ順の全信号。行を選ぶとその局を受信データ解読に表示します"));
    signalTable->setToolTip(QStringLiteral("クリックした局を受信データ解読に表示します"));
    signalsLabel->setBuddy(signalTable);
    signals_.setFont(signalTable->font());
    const QFontMetrics metrics(signalTable->font());
    // Both tables are measured with the signal table's font; the 12 pixels leave room around the
    // widest text expected.
    auto fit = [&](QTableView& table, int column, const QString& widest) {
        table.setColumnWidth(column, metrics.horizontalAdvance(widest) + 12);
    };
    fit(*signalTable, BandListModel::PitchColumn, QStringLiteral("ピッチ(Hz)"));
    fit(*signalTable, BandListModel::WpmColumn, QStringLiteral("WPM"));
    fit(*signalTable, BandListModel::StrengthColumn, QStringLiteral("-10 dB"));
    fit(*signalTable, BandListModel::CallColumn, QStringLiteral("JA1ABC/1"));

    spotsLabel = new QLabel(QStringLiteral("スポット(&S)"), this);
    spotsLabel->setObjectName(QStringLiteral("bandSpotsLabel"));
    spotTable = new QTableView(this);
    spotTable->setObjectName(QStringLiteral("bandSpotTable"));
    spotTable->setModel(&spots_);
    setUpTable(*spotTable);
    spotTable->setAccessibleName(QStringLiteral("スポット一覧"));
    spotTable->setAccessibleDescription(QStringLiteral("2回続けて受信したコール。新しいものが上"));
    spotsLabel->setBuddy(spotTable);
    fit(*spotTable, SpotListModel::TimeColumn, QStringLiteral("00:00:00"));
    fit(*spotTable, SpotListModel::CallColumn, QStringLiteral("JA1ABC/1"));
    fit(*spotTable, SpotListModel::PitchColumn, QStringLiteral("ピッチ(Hz)"));
    fit(*spotTable, SpotListModel::WpmColumn, QStringLiteral("WPM"));
    fit(*spotTable, SpotListModel::StrengthColumn, QStringLiteral("-10 dB"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(signalsLabel);
    layout->addWidget(signalTable, 3);
    layout->addSpacing(4);
    layout->addWidget(spotsLabel);
    layout->addWidget(spotTable, 2);

    connect(signalTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &BandPanel::onCurrentRowChanged);
    // A click on the row followed already follows it again (after 「自動」).
    connect(signalTable, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit signalChosen(signals_.signalAt(index.row()).id);
    });
    // Last, so that a report finds the widgets, models and connections in place. The destructor
    // uses `reception_` again, so the engine must outlive the panel.
    reception_.addWatcher(this);
}

BandPanel::~BandPanel() {
    reception_.removeWatcher(this);
}

// Covers the arrow keys and the press of a click. The row already followed is not announced again
// here. A click on another row announces its id twice, here and through `clicked`, so listeners
// must accept a repeat.
void BandPanel::onCurrentRowChanged() {
    if (selecting_)
        return;
    const QModelIndex current = signalTable->currentIndex();
    if (current.isValid() && signals_.signalAt(current.row()).id != signals_.followed())
        emit signalChosen(signals_.signalAt(current.row()).id);
}

// Marks the signal in the model, then moves the view to its row. An id without a row leaves
// nothing current; `refresh()` calls this again once the row appears, as its number then changes
// from -1.
void BandPanel::setFollowed(std::optional<int> id) {
    signals_.setFollowed(id);
    const int row = id ? signals_.rowOf(*id) : -1;
    selecting_ = true;
    if (row >= 0) {
        const QModelIndex index = signals_.index(row, BandListModel::PitchColumn);
        if (signalTable->currentIndex().row() != row)
            signalTable->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        signalTable->scrollTo(index);
    } else {
        signalTable->selectionModel()->clear();
    }
    // A plain flag, not a counter: a caller that has set it itself finds it cleared after this
    // call.
    selecting_ = false;
}

// Reports of a reception with another scope are ignored, so the rows stay empty during it.
bool BandPanel::watching(const ReceptionEngine& engine) const {
    return &engine == &reception_ && engine.scope() == ReceptionScope::WholeBand;
}

void BandPanel::changed(int id) {
    changed_.insert(id);
    if (refreshQueued_)
        return;
    // Ten signals with three reports each in one block leave ten ids and a single timer.
    refreshQueued_ = true;
    // The engine reports signal by signal as one block goes through all of
    // them; the rows are drawn once after the block.
    QTimer::singleShot(0, this, [this] {
        // A direct `refresh()` in the meantime clears the flag, and the timer then has nothing to
        // do.
        if (refreshQueued_)
            refresh();
    });
}

void BandPanel::refresh() {
    refreshQueued_ = false;
    if (changed_.empty())
        return;
    // The set is taken out whole, so an id reported during the loop waits for the next refresh
    // instead of changing the set being walked.
    const std::set<int> ids = std::exchange(changed_, {});
    const int followedRow = signals_.followed() ? signals_.rowOf(*signals_.followed()) : -1;
    selecting_ = true; // rows added or moved are no choice of the user's
    for (const int id : ids) {
        const std::optional<std::size_t> index = reception_.indexOf(id);
        // The engine may have dropped the signal since it was noted.
        if (!index)
            continue;
        const SignalReport report = reception_.report(*index);
        BandSignal signal;
        signal.id = report.id;
        signal.pitch_hz = report.pitch_hz;
        signal.wpm = report.wpm;
        signal.snr_db = report.snr_db;
        signal.active = report.active;
        signal.call = fromCp932(report.callSign);
        // Joined before it is cut, so the provisional letters count towards the limit: 390 final
        // and 30 pending bytes are cut at byte 20.
        signal.text = shownTail(report.finalText + report.pending);
        signals_.setSignal(signal);
    }
    selecting_ = false;
    // A row moved or added above keeps the followed one current.
    if (signals_.followed() && signals_.rowOf(*signals_.followed()) != followedRow)
        setFollowed(signals_.followed());
    emit rowsChanged();
}

std::vector<WaterfallView::BandMark> BandPanel::marks() const {
    std::vector<WaterfallView::BandMark> marks;
    for (int row = 0; row < signals_.rowCount(); ++row) {
        const BandSignal& signal = signals_.signalAt(row);
        // With nothing followed the comparison is false for every row.
        marks.push_back({signal.pitch_hz, signal.active, signals_.followed() == signal.id});
    }
    return marks;
}

void BandPanel::clearRows() {
    // Without this a refresh still queued would bring the old rows back.
    changed_.clear();
    signals_.clear();
    emit rowsChanged();
}

void BandPanel::receptionStarted(const ReceptionEngine& engine) {
    // Only the engine is compared, not its scope as in `watching()`, so a reception of another
    // scope also empties the lists.
    if (&engine != &reception_)
        return;
    // Every reception starts with empty lists, whatever it reads.
    changed_.clear();
    signals_.clear();
    spots_.clear();
    start_utc_ = QDateTime::currentDateTimeUtc();
    emit rowsChanged();
}

void BandPanel::receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) {
    if (!watching(engine))
        return;
    // A change of the symbols alone does not touch a row that exists.
    if (change.textChanged || change.restarted || signals_.rowOf(change.signal) < 0)
        changed(change.signal);
}

void BandPanel::receptionEnded(const ReceptionEngine& engine) {
    // Done at once, so the last reports are in the rows without waiting for the timer.
    if (watching(engine))
        refresh();
}

void BandPanel::signalAdded(const ReceptionEngine& engine, int id) {
    if (watching(engine))
        changed(id);
}

void BandPanel::signalActivity(const ReceptionEngine& engine, int id, bool) {
    // The new state is not taken from the argument: `refresh()` reads it from the engine's report.
    if (watching(engine))
        changed(id);
}

void BandPanel::signalRemoved(const ReceptionEngine& engine, int id) {
    if (!watching(engine))
        return;
    changed_.erase(id);
    // Asked before the removal, while the model still has the signal. `followedRemoved` goes out
    // last, when the row is gone and listeners to `rowsChanged` have run.
    const bool wasFollowed = signals_.followed() == id;
    selecting_ = true; // the current row moving off the removed one is no choice
    signals_.remove(id);
    selecting_ = false;
    emit rowsChanged();
    if (wasFollowed)
        emit followedRemoved();
}

void BandPanel::spotFound(const ReceptionEngine& engine, const Spot& spot) {
    if (!watching(engine))
        return;
    BandSpot shown;
    // The spot's place in the samples gives its time: 90 seconds' worth of samples is 90000 ms, so
    // a reception begun at 12:00:00 shows 12:01:30. The product is formed in double, so a long
    // reception cannot overflow an integer.
    const auto after_ms = static_cast<qint64>(static_cast<double>(spot.sample) * 1000.0 /
                                              ReceptionEngine::kSampleRate_hz);
    shown.time_utc = start_utc_.addMSecs(after_ms);
    shown.call = fromCp932(spot.call);
    shown.pitch_hz = spot.pitch_hz;
    shown.wpm = spot.wpm;
    shown.snr_db = spot.snr_db;
    shown.cq = spot.cq;
    spots_.add(shown);
}

} // namespace telvane
