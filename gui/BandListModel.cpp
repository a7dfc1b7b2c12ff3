/*
 * Keeps the signals sorted by rising pitch and tells the attached views exactly which rows and
 * cells each change touches. Updates enter through setSignal, which finds the row by id and then
 * inserts, moves or refreshes it; data later turns the stored values into text, colour and font
 * when a view asks. The followed signal is held as an id, not a row, so it stays right when rows
 * move. Each structural change to the rows must stay between its begin and end call, or views and
 * persistent indexes go out of step.
 */
#include "gui/BandListModel.h"

#include "core/playback/MorsePlayer.h"

#include <QBrush>
#include <QPalette>

#include <cmath>
#include <utility>

namespace telvane {

namespace {

// The row shows the end of the text; more than a row can hold is not kept
// for the view (the whole text is in the reception and the decoding window).
constexpr qsizetype kShownCharacters = 160;

// Rounds to whole decibels, halves away from zero: 12.5 gives "13 dB".
QString strengthText(double snr_db) {
    return QStringLiteral("%1 dB").arg(std::lround(snr_db));
}

} // namespace

BandListModel::BandListModel(QObject* parent) : QAbstractTableModel(parent) {}

void BandListModel::clear() {
    beginResetModel();
    rows_.clear();
    // The followed id goes inside the reset, so the views reread everything and need no separate
    // font change.
    followed_.reset();
    endResetModel();
}

int BandListModel::rowOf(int id) const {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].id == id)
            return static_cast<int>(row);
    return -1;
}

// The reach is inclusive and shrinks to the best distance so far. On a tie the later row wins:
// with rows at 600 and 700 Hz, a pitch of 650 and a reach of 50 give the signal at 700.
std::optional<int> BandListModel::idNear(double pitch_hz, double reach_hz) const {
    std::optional<int> best;
    double bestDistance = reach_hz;
    for (const BandSignal& signal : rows_) {
        const double distance = std::abs(signal.pitch_hz - pitch_hz);
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = signal.id;
        }
    }
    return best;
}

// Counts the rows at or below the pitch, so a new signal goes after those of equal pitch. Leaving
// out `skip` gives the index the row will have once it has been taken out of the list; -1 leaves
// out none.
int BandListModel::placeFor(double pitch_hz, int skip) const {
    int place = 0;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (row != skip && rows_[static_cast<std::size_t>(row)].pitch_hz <= pitch_hz)
            ++place;
    return place;
}

void BandListModel::setSignal(const BandSignal& signal) {
    BandSignal shown = signal;
    if (shown.text.size() > kShownCharacters)
        shown.text = shown.text.right(kShownCharacters);
    int row = rowOf(signal.id);
    if (row < 0) {
        const int place = placeFor(signal.pitch_hz, -1);
        beginInsertRows({}, place, place);
        rows_.insert(rows_.begin() + place, std::move(shown));
        endInsertRows();
        return;
    }
    const int place = placeFor(signal.pitch_hz, row);
    if (place != row) {
        // beginMoveRows counts the destination before the row is taken out.
        const int destination = place > row ? place + 1 : place;
        // With rows at 500, 600 and 700 Hz, the first drifting to 650 has place 1 and so
        // destination 2. The last drifting to 550 has place 1 and destination 1. Since place
        // differs from row, the destination is never the row itself or the one after it, which Qt
        // refuses.
        beginMoveRows({}, row, row, {}, destination);
        // The row moves with its old values; the new ones are compared and stored below, at its
        // new index.
        BandSignal moved = std::move(rows_[static_cast<std::size_t>(row)]);
        rows_.erase(rows_.begin() + row);
        rows_.insert(rows_.begin() + place, std::move(moved));
        endMoveRows();
        row = place;
    }
    BandSignal& old = rows_[static_cast<std::size_t>(row)];
    // Starts as an empty range, so an update that shows nothing new emits nothing. Otherwise the
    // range runs from the first changed column to the last, taking in those between.
    int first = ColumnCount, last = -1;
    auto changed = [&](Column column, bool differs) {
        if (differs) {
            first = std::min<int>(first, column);
            last = std::max<int>(last, column);
        }
    };
    // Going silent or coming back changes the colour of the whole row, so it marks every column as
    // changed.
    const bool greyed = old.active != shown.active;
    // Numbers are compared as rounded: a drift from 600.1 to 600.4 Hz is stored but repaints
    // nothing.
    changed(PitchColumn, std::lround(old.pitch_hz) != std::lround(shown.pitch_hz) || greyed);
    changed(WpmColumn, std::lround(old.wpm) != std::lround(shown.wpm) || greyed);
    changed(StrengthColumn, std::lround(old.snr_db) != std::lround(shown.snr_db) || greyed);
    changed(CallColumn, old.call != shown.call || greyed);
    changed(TextColumn, old.text != shown.text || greyed);
    // Stored before the signal goes out, because views may call data() from within it.
    old = std::move(shown);
    if (last >= 0)
        emit dataChanged(index(row, first), index(row, last));
}

void BandListModel::remove(int id) {
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    // An empty followed_ never equals an id, so this clears it only when the followed signal
    // itself goes.
    if (followed_ == id)
        followed_.reset();
}

void BandListModel::setFollowed(std::optional<int> id) {
    if (id == followed_)
        return;
    // The new id is in place before either row is announced, so the old row reads as plain and the
    // new one as bold. An id without a row is kept too, and its row is bold from the moment
    // setSignal adds it.
    const std::optional<int> before = std::exchange(followed_, id);
    for (const std::optional<int>& which : {before, id}) {
        const int row = which ? rowOf(*which) : -1;
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::FontRole});
    }
}

int BandListModel::rowCount(const QModelIndex& parent) const {
    // A table has no children: under a valid parent the count must be 0, or views would take cells
    // for tree nodes.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BandListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BandListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const BandSignal& signal = rows_[static_cast<std::size_t>(index.row())];
    // 0 stands for a speed not read yet, shown as an empty cell and read aloud as unknown.
    const int wpm = signal.wpm > 0 ? telvane::shownWordsPerMinute(signal.wpm) : 0;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case PitchColumn:
            return QString::number(std::lround(signal.pitch_hz));
        case WpmColumn:
            return wpm > 0 ? QString::number(wpm) : QString();
        case StrengthColumn:
            return strengthText(signal.snr_db);
        case CallColumn:
            return signal.call;
        case TextColumn:
            return signal.text;
        default:
            return {};
        }
    case Qt::AccessibleTextRole:
        // What a screen reader says of a cell: the numbers with their units.
        switch (index.column()) {
        case PitchColumn:
            return QStringLiteral("%1 Hz").arg(std::lround(signal.pitch_hz));
        case WpmColumn:
            return wpm > 0 ? QStringLiteral("%1 WPM").arg(wpm) : QStringLiteral("速度不明");
        case StrengthColumn:
            return strengthText(signal.snr_db);
        case CallColumn:
            return signal.call.isEmpty() ? QStringLiteral("コールなし") : signal.call;
        case TextColumn:
            return signal.text.trimmed();
        default:
            return {};
        }
    case Qt::AccessibleDescriptionRole:
        return signal.active ? QString() : QStringLiteral("停止中");
    case Qt::ToolTipRole:
        // Holds at most the 160 characters kept by setSignal, not the whole text.
        return index.column() == TextColumn ? signal.text : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == TextColumn || index.column() == CallColumn
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (!signal.active)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        // An empty value leaves the view its own text colour.
        return {};
    case Qt::FontRole:
        return followed_ == signal.id ? QVariant(bold_) : QVariant();
    default:
        return {};
    }
}

QVariant BandListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and the other roles, such as alignment, keep Qt's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case PitchColumn:
        return QStringLiteral("ピッチ(Hz)");
    case WpmColumn:
        return QStringLiteral("WPM");
    case StrengthColumn:
        return QStringLiteral("強さ");
    case CallColumn:
        return QStringLiteral("コール");
    case TextColumn:
        return QStringLiteral("受信文");
    default:
        return {};
    }
}

} // namespace telvane
