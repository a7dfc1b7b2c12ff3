#pragma once
// The CW receive window: captures the sound card input in two-second buffers
// while it is shown, runs each buffer through the keying detector and symbol
// classifier into the decoding window, and after the stop shows the whole
// reception as a waveform that can be scaled and scrolled.

#include "CaptureBuffers.h"
#include "WindowSetup.h"
#include "KeyingDetector.h"
#include "OneShotThread.h"
#include "WaveIn.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;

// The waveform view: paints through the window's PaintBox1Paint.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ReceiveWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReceiveWindow(QWidget* parent = nullptr);
    ~ReceiveWindow() override;

    WaveformView* PaintBox1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QPushButton* Button3 = nullptr; // acquire data
    QPushButton* Button1 = nullptr; // stop
    QPushButton* Button2 = nullptr; // close
    QCheckBox* CheckBox1 = nullptr; // the filter detector instead of the squelch

    void FormShow();
    void FormClose();
    void beginCWReceive();
    void drawCWData();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void PaintBox1Paint(QPainter& canvas);
    void TrackBar1Change();
    void ScrollBar1Change();
    // Stores the choice of detector and reads the reception so far anew with it.
    void CheckBox1Click();

    // The thread's call: drawCWData with its failure handling, one buffer at a
    // time.
    void processBuffer();
    // When the program ends during a reception: the capture ends and the
    // device is released without a decode or a box; the window hides.
    void endForExit();

    const std::vector<std::uint8_t>& receivedAudio() const { return receivedAudio_; }
    const telvane::KeyingDetector& receiver() const { return *receiver_; }
    // What the detector heard as tone, as the view marks it under the trace.
    const std::vector<telvane::MarkSpan>& markSpans() const { return markSpans_; }
    int receiveBufferIndex() const { return receiveBufferIndex_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void classify(const std::uint8_t* samples, std::size_t count); // detector, symbols
    void showSymbols(std::size_t unchangedPrefix);
    void decode(); // the decoding window's
    void drawDecisions(QPainter& canvas, std::size_t first, int perPixel);
    // Stops and closes the device, clears the flags, frees the buffers and
    // appends their remainder to the reception, which it returns. The program's
    // end does not wait to hear the rest.
    std::vector<std::uint8_t> endCapture(bool hearTheRest);

    std::vector<std::uint8_t> receivedAudio_;
    int receiveBufferIndex_ = 0;
    std::unique_ptr<telvane::KeyingDetector> receiver_;
    std::vector<telvane::MarkSpan> markSpans_;
    telvane::CaptureBuffers buffers_;
    bool drawing_ = false;   // a buffer is being processed
    int waitingBuffers_ = 0; // notices that wait for it
    bool capturing_ = false; // shown for a capture: the view draws no trace
    bool centred_ = false;
    telvane::Anchors anchors_;
};

// Has the receive window process one buffer on the main thread, and waits for it.
using ReceivedBufferThread = telvane::OneShotThread<ReceiveWindow, &ReceiveWindow::processBuffer>;

// Set while the recorder or the receiver takes data.
extern bool CaptureActive;
extern ReceiveWindow* Form4;
