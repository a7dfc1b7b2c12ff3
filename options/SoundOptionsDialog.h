#pragma once
// The sound options dialog "サウンドオプション": speed, framing, keyer use and
// the squelch level, with a live input level meter that shows the level of the
// latest input sample, the highest level seen and the squelch on one scale.

#include "CaptureBuffers.h"
#include "OneShotThread.h"

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// The level meter, painted by the dialog's PaintBox1Paint.
class LevelMeterView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SoundOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SoundOptionsDialog(QWidget* parent = nullptr);
    ~SoundOptionsDialog() override;

    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr; // speed
    QLabel* Label2 = nullptr;
    QLabel* LabelWpm = nullptr;     // the speed in words per minute
    QCheckBox* CheckBox2 = nullptr; // framing
    QLabel* Label3 = nullptr;
    QPushButton* Button3 = nullptr; // take samples
    QPushButton* Button4 = nullptr; // end
    LevelMeterView* PaintBox1 = nullptr;
    QSlider* TrackBar2 = nullptr;   // squelch
    QCheckBox* CheckBox1 = nullptr; // keyer
    // The keyer's serial port and key line, kept in [Keyer] of TLV.INI, where
    // the keyer library reads them.
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr; // port, editable
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox2 = nullptr; // key line
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // cancel

    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void TrackBar1Change();
    void TrackBar2Change();
    void showWordsPerMinute();
    void CheckBox1Click();
    void PaintBox1Paint(QPainter& canvas);
    void drawSoundLevel();

protected:
    void customEvent(QEvent* event) override;
    void done(int result) override;

private:
    void storeKeyerPort();

    telvane::CaptureBuffers buffers_;
    std::string storedPort_;
    int storedKeyLine_ = 0;
};

// Has the dialog consume one capture buffer on the main thread, and waits for it.
using MeterBufferThread = telvane::OneShotThread<SoundOptionsDialog, &SoundOptionsDialog::drawSoundLevel>;

// The meter's state.
extern bool SampleFlg;
extern int SampleIndex;
extern int SoundLevel;
extern int PeakLevel;

extern SoundOptionsDialog* Form2;
