/*
 * Presents the collected spots as a read-only Qt table, one row for a spot and one column for a
 * value. Spots are stored oldest first but shown newest first, and spotAt turns one order into the
 * other. clear and add change the vector only between Qt's begin and end calls, so that attached
 * views stay in step.
 */
#include "gui/SpotListModel.h"

#include "core/playback/MorsePlayer.h"

#include <cmath>

namespace telvane {

SpotListModel::SpotListModel(QObject* parent) : QAbstractTableModel(parent) {}

void SpotListModel::clear() {
    beginResetModel();
    spots_.clear();
    endResetModel();
}

void SpotListModel::add(const BandSpot& spot) {
    // The spot goes to the end of the vector, yet views are told of a new row at the top, because
    // spotAt counts from the end: with three spots, row 0 reads index 2. Announcing the last row
    // instead would leave selections on the wrong spots.
    beginInsertRows({}, 0, 0);
    spots_.push_back(spot);
    endInsertRows();
}

int SpotListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(spots_.size());
}

int SpotListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SpotListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(spots_.size()))
        return {};
    const BandSpot& spot = spotAt(index.row());
    if (role == Qt::TextAlignmentRole)
        return index.column() == CallColumn ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // One cell serves both the screen and a screen reader: the spoken form adds the units and
    // words that the eye takes from the heading or from an empty cell.
    const bool spoken = role == Qt::AccessibleTextRole;
    if (role != Qt::DisplayRole && !spoken)
        return {};
    switch (index.column()) {
    case TimeColumn:
        return spot.time_utc.toString(spoken ? QStringLiteral("H時m分s秒")
                                             : QStringLiteral("HH:mm:ss"));
    case CallColumn:
        return spot.call;
    case PitchColumn: {
        const QString pitch = QString::number(std::lround(spot.pitch_hz));
        return spoken ? pitch + QStringLiteral(" Hz") : pitch;
    }
    case WpmColumn: {
        const QString wpm = QString::number(telvane::shownWordsPerMinute(spot.wpm));
        return spoken ? wpm + QStringLiteral(" WPM") : wpm;
    }
    case StrengthColumn:
        return QStringLiteral("%1 dB").arg(std::lround(spot.snr_db));
    case CqColumn:
        if (spoken)
            return spot.cq ? QStringLiteral("CQ") : QStringLiteral("CQなし");
        return spot.cq ? QStringLiteral("CQ") : QString();
    default:
        return {};
    }
}

QVariant SpotListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return QStringLiteral("時刻(UTC)");
    case CallColumn:
        return QStringLiteral("コール");
    case PitchColumn:
        return QStringLiteral("ピッチ(Hz)");
    case WpmColumn:
        return QStringLiteral("WPM");
    case StrengthColumn:
        return QStringLiteral("強さ");
    case CqColumn:
        return QStringLiteral("CQ");
    default:
        return {};
    }
}

} // namespace telvane
