#pragma once
// The recording dialog "録音": records the sound card input into a WAV file
// for exactly as long as the main window's play command sounds the converted
// Morse text.

#include "CaptureBuffers.h"
#include "OneShotThread.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;

class RecorderDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecorderDialog(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;     // file name
    QPushButton* Button1 = nullptr; // choose the file
    QPushButton* Button2 = nullptr; // OK: record
    QPushButton* Button3 = nullptr; // cancel

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void storeWaveData();

    int recordBufferIndex() const { return recordBufferIndex_; }

protected:
    void customEvent(QEvent* event) override;

private:
    void setControlsEnabled(bool enabled);
    void keepThePlayback(); // drops the silence before and after the playback

    std::vector<std::uint8_t> recordedAudio_;
    int recordBufferIndex_ = 0;
    telvane::CaptureBuffers buffers_;
};

// Has the dialog store one capture buffer on the main thread, and waits for it.
using RecordedBufferThread = telvane::OneShotThread<RecorderDialog, &RecorderDialog::storeWaveData>;

extern RecorderDialog* Form3;
