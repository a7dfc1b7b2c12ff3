#pragma once
// The recording dialog "録音": records the sound card input into a WAV file
// for exactly as long as the main window's play command sounds the converted
// Morse text.

#include "WaveIn.h"

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;
class TForm3;

// Has the dialog store one capture buffer on the main thread, and waits for it.
class TWaveInThread : public QThread {
    Q_OBJECT
public:
    explicit TWaveInThread(QPointer<TForm3> form) : form_(std::move(form)) {}

protected:
    void run() override;

private:
    QPointer<TForm3> form_; // read on the main thread only
};

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    QLineEdit* Edit1 = nullptr;     // file name
    QPushButton* Button1 = nullptr; // choose the file
    QPushButton* Button2 = nullptr; // OK: record
    QPushButton* Button3 = nullptr; // cancel

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void StoreWaveData();

    int RecordBufferIndex() const { return recordBufferIndex_; }

protected:
    void customEvent(QEvent* event) override;

private:
    void SetControlsEnabled(bool enabled);
    void FreeBuffers();

    std::vector<std::uint8_t> recordedAudio_;
    int recordBufferIndex_ = 0;
    telvane::WaveHeader* headers_[2] = {nullptr, nullptr};
    std::uint8_t* blocks_[2] = {nullptr, nullptr};
};

extern TForm3* Form3;
