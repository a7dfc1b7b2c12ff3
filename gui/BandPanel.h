#pragma once
// The receive window's band list: while every signal of the passband is read,
// one row per signal (pitch, speed, strength, the call sign heard, its text as
// it is sent) and below it the spots. It watches the reception engine and
// brings the rows up to date once per batch of the engine's reports, so ten
// signals cost the view no more than one. A click on a row, or the arrow keys
// on it, choose the signal that the decoding window follows.

#include "core/receive/ReceptionEngine.h"
#include "gui/BandListModel.h"
#include "gui/SpotListModel.h"
#include "gui/WaterfallView.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

class QLabel;
class QTableView;

namespace telvane {

class BandPanel : public QWidget, public telvane::ReceptionWatcher {
    Q_OBJECT
public:
    explicit BandPanel(telvane::ReceptionEngine& reception, QWidget* parent = nullptr);
    ~BandPanel() override;

    const BandListModel& signalList() const { return signals_; }
    const SpotListModel& spotList() const { return spots_; }

    // The signal the decoding window follows, marked and made current; none:
    // the first one.
    void setFollowed(std::optional<int> id);
    std::optional<int> followed() const { return signals_.followed(); }
    // The signal nearest a pitch, within `reach_hz` of it.
    std::optional<int> signalNear(double pitch_hz, double reach_hz) const {
        return signals_.idNear(pitch_hz, reach_hz);
    }
    // The pitches to label on the waterfall.
    std::vector<WaterfallView::BandMark> marks() const;
    // The rows as the engine reports them now (also done by itself after a
    // batch of reports).
    void refresh();
    // The rows are let go (the reception is read anew); the spots stay.
    void clearRows();

    void receptionStarted(const telvane::ReceptionEngine& engine) override;
    void receptionChanged(const telvane::ReceptionEngine& engine,
                          const telvane::ReceptionChange& change) override;
    void receptionEnded(const telvane::ReceptionEngine& engine) override;
    void signalAdded(const telvane::ReceptionEngine& engine, int id) override;
    void signalActivity(const telvane::ReceptionEngine& engine, int id, bool active) override;
    void signalRemoved(const telvane::ReceptionEngine& engine, int id) override;
    void spotFound(const telvane::ReceptionEngine& engine, const telvane::Spot& spot) override;

signals:
    // The user chose a row.
    void signalChosen(int id);
    // The row followed is gone.
    void followedRemoved();
    // The rows changed (the waterfall's labels follow them).
    void rowsChanged();

private:
    bool watching(const telvane::ReceptionEngine& engine) const;
    void changed(int id); // its row is brought up to date with the next refresh
    void onCurrentRowChanged();

    telvane::ReceptionEngine& reception_;
    BandListModel signals_;
    SpotListModel spots_;
    QDateTime start_utc_;   // the reception's start: the spots' times count from it
    std::set<int> changed_; // signals whose rows wait for the refresh
    bool refreshQueued_ = false;
    bool selecting_ = false; // the current row is set here, not by the user

    // The controls; tests find them by their object names.
    QLabel* signalsLabel = nullptr;
    QTableView* signalTable = nullptr;
    QLabel* spotsLabel = nullptr;
    QTableView* spotTable = nullptr;
};

} // namespace telvane
