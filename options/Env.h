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
class TMeterBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr; // speed
    QLabel* Label2 = nullptr;
    QLabel* LabelWpm = nullptr;     // the speed in words per minute
    QCheckBox* CheckBox2 = nullptr; // framing
    QLabel* Label3 = nullptr;
    QPushButton* Button3 = nullptr; // take samples
    QPushButton* Button4 = nullptr; // end
    TMeterBox* PaintBox1 = nullptr;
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
    void ShowWordsPerMinute();
    void CheckBox1Click();
    void PaintBox1Paint(QPainter& canvas);
    void DrawSoundLevel();

protected:
    void customEvent(QEvent* event) override;
    void done(int result) override;

private:
    void StoreKeyerPort();

    telvane::CaptureBuffers buffers_;
    std::string storedPort_;
    int storedKeyLine_ = 0;
};

// Has the dialog consume one capture buffer on the main thread, and waits for it.
using TSoundThread = telvane::OneShotThread<TForm2, &TForm2::DrawSoundLevel>;

// The meter's state.
extern bool SampleFlg;
extern int SampleIndex;
extern int SoundLevel;
extern int PeakLevel;

extern TForm2* Form2;
