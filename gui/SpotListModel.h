#pragma once
// The spots of a reception, the newest first: a call read twice in a row from
// one signal, with its pitch, speed, strength, the time it was heard and
// whether it was calling CQ.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <vector>

namespace telvane {

struct BandSpot {
    QDateTime time_utc;
    QString call;
    double pitch_hz = 0;
    double wpm = 0;
    double snr_db = 0;
    bool cq = false;
};

class SpotListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        CallColumn,
        PitchColumn,
        WpmColumn,
        StrengthColumn,
        CqColumn,
        ColumnCount
    };

    explicit SpotListModel(QObject* parent = nullptr);

    void clear();
    void add(const BandSpot& spot); // at the top
    const BandSpot& spotAt(int row) const {
        return spots_.at(spots_.size() - 1 - std::size_t(row));
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<BandSpot> spots_; // oldest first
};

} // namespace telvane
