#pragma once
// The rows of the band list: one signal a row, from the lowest pitch up, with
// its speed, its strength, the call sign heard and its text as it is sent. A
// signal gone silent greys; the one the decoding window follows is bold. The
// window tells it what the reception engine reports; it keeps nothing else.

#include <QAbstractTableModel>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace telvane {

struct BandSignal {
    int id = 0;
    double pitch_hz = 0;
    double wpm = 0;    // 0: not read yet
    double snr_db = 0; // over the noise near its pitch
    bool active = true;
    QString call; // empty while none was heard
    QString text; // the final text and its provisional tail
};

class BandListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PitchColumn, WpmColumn, StrengthColumn, CallColumn, TextColumn, ColumnCount };

    explicit BandListModel(QObject* parent = nullptr);

    // A new reception: no rows.
    void clear();
    // Adds the signal or brings its row up to date; a row whose pitch has
    // drifted past a neighbour's moves to keep the order.
    void setSignal(const BandSignal& signal);
    void remove(int id); // a signal the reception let go
    void setFollowed(std::optional<int> id);
    // The view's font, made bold for the row followed.
    void setFont(const QFont& font) {
        bold_ = font;
        bold_.setBold(true);
    }
    std::optional<int> followed() const { return followed_; }

    int rowOf(int id) const; // -1: no such signal
    const BandSignal& signalAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // The signal nearest a pitch, within `reach_hz` of it.
    std::optional<int> idNear(double pitch_hz, double reach_hz) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Where a signal of this pitch belongs among the rows other than `skip`.
    int placeFor(double pitch_hz, int skip) const;

    std::vector<BandSignal> rows_;
    std::optional<int> followed_;
    QFont bold_;
};

} // namespace telvane
