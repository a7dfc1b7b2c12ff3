#pragma once
// The recording dialog "録音": records the sound card input into a WAV file
// for exactly as long as the main window's play command sounds the converted
// Morse text.

#include <QDialog>

#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;

namespace telvane {
class CaptureOwner;
struct Settings;

class RecorderDialog : public QDialog {
    Q_OBJECT
public:
    RecorderDialog(const telvane::Settings& settings, telvane::CaptureOwner& capture,
                   QWidget* parent = nullptr);

    void chooseFile();
    void record();
    void onCancelClicked();

    // The capture runs: the device is open and its buffers are queued.
    bool isRecording() const { return recording_; }

signals:
    // The main window's play command, asked for between the start and the end
    // of the capture; it returns when the playback has ended.
    void playRequested();

private:
    void setControlsEnabled(bool enabled);
    void keepThePlayback(); // drops the silence before and after the playback

    const telvane::Settings& settings_;
    telvane::CaptureOwner& capture_;
    std::vector<std::uint8_t> recordedAudio_;
    bool recording_ = false;

    // The controls; tests find them by their object names.
    QLineEdit* fileNameEdit = nullptr;   // file name
    QPushButton* fileButton = nullptr;   // choose the file
    QPushButton* okButton = nullptr;     // OK: record
    QPushButton* cancelButton = nullptr; // cancel
};

} // namespace telvane
