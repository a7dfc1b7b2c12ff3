#pragma once
// The receive window's waterfall: the spectrum of the last ten seconds of the
// reception, 150 to 3000 Hz from left to right, the newest row at the top,
// with the pitch the detector follows and the pitch it is held to marked. A
// left click chooses a pitch (on the strongest signal near the click), a right
// click asks for the automatic search again. From the keyboard the arrow keys
// go from one signal of the view to the next and choose it; a screen reader
// is told the signal chosen. When every signal is read, each one's pitch is
// labelled at the top of its trace.

#include "core/receive/WaterfallSpectrum.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace telvane {

class WaterfallView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 200; // ten seconds at 20 rows a second
    static constexpr int kScaleHeight = 14;

    explicit WaterfallView(QWidget* parent = nullptr);

    // Empties the picture and forgets the sound, as a reception begins.
    void clear();
    void addSamples(std::span<const std::uint8_t> samples);

    // A signal read in the whole band: its pitch is labelled, greyed when it
    // has gone silent, in the followed colour when the decoding window shows it.
    struct BandMark {
        double pitch_hz = 0;
        bool active = true;
        bool followed = false;
        bool operator==(const BandMark&) const = default;
    };
    void setBandMarks(std::vector<BandMark> marks); // empty: no labels
    const std::vector<BandMark>& bandMarks() const { return marks_; }

    // None: nothing marked.
    void setFollowedPitch(std::optional<double> pitch_hz);
    void setLockedPitch(std::optional<double> pitch_hz);
    std::optional<double> lockedPitch() const { return locked_; }
    // Where the lock's mark stands: on the pitch the detector found near the
    // locked one once it follows it there, else on the locked pitch.
    std::optional<double> markedPitch() const;

    // Where a frequency lies across the view, and back.
    int xOf(double frequency_hz) const;
    double frequencyAt(int x) const;
    // The pitch a click at x chooses: the strongest signal of the rows shown
    // within 25 Hz of it, or the frequency under the click.
    double pitchNear(int x) const;
    // The signals the view shows, from the lowest pitch up: the peaks of the
    // rows' mean that stand above the floor, at least 25 Hz apart.
    std::vector<double> signalPitches() const;
    int rowsFilled() const { return rowsFilled_; }

signals:
    void pitchChosen(double pitch_hz);
    void automaticRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF spectrumArea() const;
    std::vector<double> meanLevels() const; // of each bin over the rows shown
    void choose(double pitch_hz, int number, int count);
    void paintBandMarks(QPainter& painter, int top);

    telvane::WaterfallSpectrum spectrum_;
    QImage image_;                     // kRows rows of spectrum.bins() pixels, a ring
    std::vector<std::uint8_t> levels_; // the same rows as brightness
    int newest_ = 0;                   // the ring's row of the newest spectrum
    int rowsFilled_ = 0;
    QRgb palette_[256];
    std::optional<double> followed_;
    std::optional<double> locked_;
    std::vector<BandMark> marks_;
};

} // namespace telvane
