#pragma once
// The sound options dialog "サウンドオプション": speed, framing, keyer use, the
// sound input and the squelch level, with a live input level meter that shows
// the peak level of the latest block of input, the highest level seen and the
// squelch on one scale.

#include "gui/LevelMeterView.h"

#include <QDialog>

#include <span>
#include <vector>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPushButton;
class QSlider;

namespace telvane {
class CaptureOwner;
struct Settings;

class SoundOptionsDialog : public QDialog {
    Q_OBJECT
public:
    SoundOptionsDialog(telvane::Settings& settings, telvane::CaptureOwner& capture,
                       QWidget* parent = nullptr);
    ~SoundOptionsDialog() override;

    void showSettings();
    void finishSampling();
    void onOkClicked();
    void onCancelClicked();
    void startSampling();
    void stopSampling();
    void onSpeedChanged();
    void onSquelchChanged();
    void showWordsPerMinute();
    void onKeyerToggled();
    void onServerToggled();
    // The server's state as the program runs it, shown under its controls.
    void setServerStatus(const QString& status);
    // Why the keying thread cannot have a real-time priority (empty: it can):
    // one short line beside the keyer's tick, the reason in its tip.
    void showKeyingPriority(const std::string& refusal);
    void paintLevelMeter(QPainter& canvas);
    // The meter's picture: the squelch bar (when shown), the level bar and the
    // peak mark, on a 256 by 100 canvas.
    static void drawMeter(QPainter& canvas, int squelch, bool showSquelch, int sound, int peak);

    // The meter: samples are being taken; the peak level of the latest block
    // and the highest level seen since the dialog opened, 0 to 256.
    bool isSampling() const { return sampling_; }
    int soundLevel() const { return soundLevel_; }
    int peakLevel() const { return peakLevel_; }

    // Samples in each block of the meter: a twentieth of a second.
    static constexpr std::uint32_t kMeterBlock = 11025 / 20;

signals:
    // OK stored the choice of keyer: the main window's record button follows it.
    void keyerUseChanged();
    // OK stored the keying server's setting: the program starts or stops it.
    void serverSettingChanged();

protected:
    void done(int result) override;

private:
    void storeKeyerPort();
    // The server's controls into the setting; false, with a box, when the
    // address is not one to listen on.
    bool takeServerSetting();
    void showServerWarning();
    void showLevel(std::span<const std::uint8_t> samples);
    void endListening(); // the reception listened to ended
    // The note under the meter of the device it shows, when not the chosen one.
    void showMeterSource(const std::string& shown, const std::string& chosen);
    void showInputDevices();
    void onInputDeviceChosen();
    std::string chosenInputDevice() const;

    telvane::Settings& settings_;
    telvane::CaptureOwner& capture_;
    bool sampling_ = false;
    bool listening_ = false; // to the capture of a reception that runs
    int soundLevel_ = 0;
    int peakLevel_ = 0;
    const int squelchOnOpening_; // restored when the dialog is left without OK
    int shownInputDevice_ = -1;  // the combo's index that stands for the stored choice
    std::string storedPort_;
    int storedKeyLine_ = 0;
    QString serverStatus_;

    // The controls; tests find them by their object names.
    QLabel* speedLabel = nullptr;
    QSlider* speedSlider = nullptr;
    QLabel* speedValueLabel = nullptr;
    QLabel* wpmLabel = nullptr; // the speed in words per minute
    QCheckBox* framingCheck = nullptr;
    // Every capture device of the sound server, the default first; the choice
    // is kept in [Sound] of TLV.INI and used by the meter, the recorder and the
    // receiver.
    QLabel* inputDeviceLabel = nullptr;
    QComboBox* inputDeviceCombo = nullptr; // item data: the device's name
    QLabel* levelLabel = nullptr;
    QPushButton* sampleButton = nullptr;
    QPushButton* endSampleButton = nullptr;
    LevelMeterView* levelMeter = nullptr;
    // Empty unless the meter shows another device than the one chosen: a
    // reception holds the input, and the sound server cannot capture a second
    // device beside it. Then it names the device shown.
    QLabel* meterSourceLabel = nullptr;
    QLabel* squelchLabel = nullptr;
    QSlider* squelchSlider = nullptr;
    QLabel* squelchValueLabel = nullptr;
    QCheckBox* keyerCheck = nullptr;
    // The keyer's serial port and key line, kept in [Keyer] of TLV.INI, where
    // the keyer library reads them.
    QLabel* portLabel = nullptr;
    QComboBox* portCombo = nullptr; // editable
    QLabel* keyLineLabel = nullptr;
    QComboBox* keyLineCombo = nullptr;
    // Shown when the system refuses the keying thread a real-time priority: a
    // busy machine may then move the keyer's edges.
    QLabel* keyingPriorityLabel = nullptr;
    // The keying server for logging programs, kept in [KeyServer] of TLV.INI:
    // its tick, what it keys, where it listens, the radio of the Hamlib
    // output, and what runs now or why it cannot.
    QCheckBox* serverCheck = nullptr;
    QComboBox* serverOutputCombo = nullptr; // item data: tone, serial, radio
    QLabel* listenLabel = nullptr;
    QLineEdit* listenEdit = nullptr; // address:port
    QLabel* rigLabel = nullptr;
    QSpinBox* rigModelSpin = nullptr;
    QLineEdit* rigPortEdit = nullptr; // a device, or rigctld's host:port
    QLabel* serverStatusLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

} // namespace telvane
