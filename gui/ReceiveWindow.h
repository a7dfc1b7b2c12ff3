#pragma once
// The CW receive window: captures the sound card input while it is shown, in
// two-second buffers for the squelch detector and in blocks of 95 ms for the
// filter detector, and drives the reception engine with them (the decoding
// window watches the engine for the text); after the stop it shows the whole
// reception as a waveform that can be scaled and scrolled. Below, a waterfall
// of the passband shows the stations; a click on one holds the filter
// detector to its pitch, and a label shows the speed and pitch being read.
// With 「全信号」 the filter detector reads every signal of the passband at
// once: a band list beside the views has a row for each, the waterfall labels
// their pitches, and a click on a row or a trace has the decoding window
// follow that station.

#include "core/receive/ReceptionEngine.h"
#include "gui/WaveformView.h"
#include "platform/desktop/WindowSetup.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;

namespace telvane {
class BandPanel;
class DecodeWindow;
class WaterfallView;
class CaptureOwner;
class FilterDetector;
struct Settings;

class ReceiveWindow : public QWidget {
    Q_OBJECT
public:
    ReceiveWindow(telvane::Settings& settings, telvane::CaptureOwner& capture,
                  DecodeWindow& decodeWindow, telvane::ReceptionEngine& reception,
                  QWidget* parent = nullptr);
    ~ReceiveWindow() override;

    void startReception();
    void finishOnClose();
    void beginCapture();
    // A block of the capture: into the engine, the waterfall and the label.
    void takeReceivedBlock(std::span<const std::uint8_t> block);
    void stop();
    void onCloseClicked();
    void acquireAgain();
    void paintWaveform(QPainter& canvas);
    void onScaleChanged();
    void onScaleAction(int action); // steps in powers of two
    void onScrolled();
    // Stores the choice of detector and reads the reception so far anew with it.
    void onDetectorToggled();
    // A pitch chosen on the waterfall holds the filter detector to it, now and
    // in later receptions; the automatic search lets it find the pitch again.
    void onPitchChosen(double pitch_hz);
    void onAutomaticPitch();
    // The pitch the filter detector is held to, from the settings.
    std::optional<double> lockedPitch() const;
    // Stores the choice and reads the reception so far anew, one signal or all.
    void onWholeBandToggled();
    // Every signal of the band is read (「全信号」 with the filter detector).
    bool readsWholeBand() const;
    // The decoding window, the band list and the waterfall follow this signal
    // of the band; none: the first one.
    void followSignal(std::optional<int> id);
    std::optional<int> followedSignal() const { return followed_; }
    // A row of the band list chosen: its pitch is held as a click on its trace
    // holds it, and the station is followed.
    void onBandSignalChosen(int id);

    // When the program ends during a reception: the capture ends and the
    // device is released without a decode or a box; the window hides.
    void endForExit();

    const std::vector<std::uint8_t>& receivedAudio() const { return reception_.audio(); }
    const telvane::KeyingDetector& receiver() const { return reception_.detector(); }
    // The filter detector of the signal shown when it is the one chosen, else null.
    const telvane::FilterDetector* filterDetector() const;
    // The bytes of one capture block of the reception that runs.
    std::uint32_t bufferBytes() const { return bufferBytes_; }
    // What the detector heard as tone, as the view marks it under the trace.
    const std::vector<telvane::MarkSpan>& markSpans() const { return markSpans_; }
    // A capture runs: the device is open and its buffers are queued.
    bool isReceiving() const { return receiving_; }

signals:
    // A capture begins: the decoding window is emptied and shown the languages.
    void receptionStarted();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void hear(const std::uint8_t* samples, std::size_t count); // into the engine
    void drawDecisions(QPainter& canvas, std::size_t first, int perPixel);
    void applyPitchLock();
    void applyScope();      // one signal or the whole band, as chosen
    void readWithChoices(); // the reception so far read anew as the choices say
    void layOut();          // the band list at the right while it is shown
    void showBandMarks();   // the band's pitches on the waterfall, the followed one held
    // The index in the reception of the signal shown (the followed one or the first).
    std::optional<std::size_t> shownIndex() const;
    void showSignal(); // the label, and the followed pitch on the waterfall
    telvane::DetectorKind chosenDetector() const;
    // Ends the capture and clears the flags; returns what came after the last
    // whole block. The program's end does not wait to hear the rest.
    std::vector<std::uint8_t> endCapture(bool hearTheRest);

    telvane::Settings& settings_;
    telvane::CaptureOwner& capture_;
    DecodeWindow& decodeWindow_;
    telvane::ReceptionEngine& reception_;
    bool receiving_ = false;
    std::uint32_t bufferBytes_ = 0;
    std::vector<telvane::MarkSpan> markSpans_;
    bool capturing_ = false; // shown for a capture: the view draws no trace
    bool centred_ = false;
    std::optional<int> followed_; // the signal of the band followed
    bool bandShown_ = false;      // the band list takes the window's right side
    telvane::Anchors anchors_;

    // The controls; tests find them by their object names.
    WaveformView* waveformView = nullptr;
    QScrollBar* scrollBar = nullptr;
    QLabel* scaleLabel = nullptr;
    QSlider* scaleSlider = nullptr;
    QPushButton* acquireButton = nullptr; // 「データ取得」: a new reception
    QPushButton* stopButton = nullptr;
    QPushButton* closeButton = nullptr;
    QCheckBox* filterDetectorCheck = nullptr; // the filter detector instead of the squelch
    WaterfallView* waterfallView = nullptr;
    QLabel* signalLabel = nullptr;               // 「20 WPM 700 Hz」 while a signal is read
    QPushButton* automaticPitchButton = nullptr; // 「自動」: the pitch is searched again
    QCheckBox* wholeBandCheck = nullptr; // 「全信号」: every signal with the filter detector
    BandPanel* bandPanel = nullptr;      // the band list and the spots, shown with 「全信号」
};

} // namespace telvane
