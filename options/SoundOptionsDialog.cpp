/*
 * Builds the sound options dialog, fills it from the current settings and runs a live input level
 * meter inside it. Speed, framing and keyer choices are taken over only on OK, while the squelch
 * follows its slider at once. For the meter, Button3Click claims the capture device and queues
 * buffers; drawSoundLevel then measures one buffer at a time, gives it back to the device and
 * repaints. SampleFlg together with the allocated buffers marks a running capture, and every way
 * of stopping goes through Button4Click, which does nothing when no capture runs.
 */
#include "SoundOptionsDialog.h"

#include "CaptureOwner.h"
#include "WindowSetup.h"
#include "IniFile.h"
#include "KeyerSettings.h"
#include "Messages.h"
#include "MorsePlayer.h"
#include "Settings.h"
#include "MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cstdlib>

using namespace telvane;

SoundOptionsDialog* Form2 = nullptr;
// True from a successful Button3Click until Button4Click; drawSoundLevel ignores buffers while it
// is false.
bool SampleFlg = false;
// The buffer to be measured next, alternating between 0 and 1.
int SampleIndex = 0;
int SoundLevel = 0;
int PeakLevel = 0;

void LevelMeterView::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    // The meter holds no state of its own: the dialog that is its top-level window does the
    // painting, and under any other window nothing is drawn.
    if (auto* form = qobject_cast<SoundOptionsDialog*>(window()))
        form->PaintBox1Paint(canvas);
}

SoundOptionsDialog::SoundOptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setUpForm(*this, QStringLiteral("サウンドオプション"), 319, 349, Border::Fixed);

    auto label = [this](const char* name, const char* text, QRect geometry) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        return l;
    };
    auto check = [this](const char* name, const char* text, QRect geometry) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(geometry);
        return c;
    };
    auto button = [this](const char* name, const char* text, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        // A push button in a QDialog is auto-default unless told otherwise, and Enter in the port
        // field would then click one.
        b->setAutoDefault(false);
        return b;
    };
    auto slider = [this](const char* name, int low, int high, int tick, QRect geometry) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, high);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(tick);
        s->setPageStep(tick);
        s->setGeometry(geometry);
        return s;
    };
    Label1 = label("Label1", "再生スピード", QRect(16, 12, 120, 16));
    TrackBar1 = slider("TrackBar1", 1, 10, 1, QRect(16, 30, 240, 28));
    Label2 = label("Label2", "", QRect(268, 36, 32, 16));
    LabelWpm = label("LabelWpm", "", QRect(140, 12, 160, 16));
    LabelWpm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CheckBox2 = check("CheckBox2", "本文開始／終了符号をつける", QRect(16, 68, 280, 18));
    Label3 = label("Label3", "サウンドレベル", QRect(16, 104, 100, 16));
    Button3 = button("Button3", "サンプル取得", QRect(128, 98, 88, 24));
    Button4 = button("Button4", "終了", QRect(224, 98, 48, 24));
    PaintBox1 = new LevelMeterView(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(16, 128, 256, 100);
    TrackBar2 = slider("TrackBar2", 0, 128, 16, QRect(10, 232, 268, 28));
    CheckBox1 = check("CheckBox1", "USBIF4CWを使用する", QRect(16, 266, 280, 18));
    Label4 = label("Label4", "ポート", QRect(34, 292, 40, 16));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setGeometry(74, 288, 132, 22);
    Label5 = label("Label5", "キー線", QRect(214, 292, 40, 16));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The item order matters: index 0 is DTR and 1 is RTS wherever the key line is loaded,
    // compared or stored.
    ComboBox2->addItems({QStringLiteral("DTR"), QStringLiteral("RTS")});
    ComboBox2->setGeometry(256, 288, 56, 22);
    Button1 = button("Button1", "&OK", QRect(144, 318, 76, 25));
    Button2 = button("Button2", "キャンセル(&C)", QRect(228, 318, 84, 25));

    connect(TrackBar1, &QSlider::valueChanged, this, &SoundOptionsDialog::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &SoundOptionsDialog::TrackBar2Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &SoundOptionsDialog::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this, &SoundOptionsDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &SoundOptionsDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &SoundOptionsDialog::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &SoundOptionsDialog::Button4Click);
    // Comes last because it sets values on the widgets created above and relies on their connected
    // handlers.
    FormCreate();
}

// Covers a dialog destroyed without passing through done(), so that the device is not left running
// with buffers about to vanish. After a normal close the condition is already false.
SoundOptionsDialog::~SoundOptionsDialog() {
    if (SampleFlg && buffers_.allocated())
        Button4Click();
}

void SoundOptionsDialog::FormCreate() {
    // The peak is reset once per dialog, not by Button3Click, so it survives stopping and
    // restarting the sampling.
    PeakLevel = 0;
    CheckBox2->setChecked(PlayFlg);
    // A track bar keeps its position within its range, and a change of
    // position runs its handler: a stored squelch above 128 becomes 128 here.
    TrackBar1->setValue(PlayLevel);
    TrackBar2->setValue(NoiseLevel);
    // Set directly because valueChanged is not emitted when the position stays the same: after
    // setRange(1, 10) the slider already stands at 1, so a stored level of 1 would leave both
    // labels empty.
    Label2->setText(QString::number(PlayLevel));
    showWordsPerMinute();
    CheckBox1->setChecked(USBIF4CW);

    const KeyerSettings keyer = readKeyerSettings(IniFile(settingsPath()));
    storedPort_ = keyer.port;
    storedKeyLine_ = keyer.keyLine == ModemLine::Rts ? 1 : 0;
    for (const std::string& port : listSerialPorts())
        ComboBox1->addItem(QString::fromStdString(port));
    // Adding items to an empty combo box selects the first one, so the configured port is put in
    // afterwards. It need not be among the devices found, for instance when an adapter is
    // unplugged.
    ComboBox1->setEditText(QString::fromStdString(storedPort_));
    ComboBox2->setCurrentIndex(storedKeyLine_);
    // Called by hand because toggled is not emitted when the box was already unchecked, and the
    // port controls would then stay enabled.
    CheckBox1Click();
}

void SoundOptionsDialog::CheckBox1Click() {
    for (QWidget* control : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(ComboBox1),
                             static_cast<QWidget*>(Label5), static_cast<QWidget*>(ComboBox2)})
        control->setEnabled(CheckBox1->isChecked());
}

// The keyer library reads the port when it opens it, so a change goes to the
// settings file at once rather than at the program's end.
void SoundOptionsDialog::storeKeyerPort() {
    const std::string port = ComboBox1->currentText().trimmed().toStdString();
    const int keyLine = ComboBox2->currentIndex();
    // An emptied port field keeps the stored settings, key line included, and an unchanged pair
    // does not touch the file.
    if (port.empty() || (port == storedPort_ && keyLine == storedKeyLine_))
        return;
    IniFile file(settingsPath());
    // A failed write only shows a warning; Button1Click still goes on to accept the dialog.
    if (!writeKeyerPort(file, port, keyLine == 1 ? ModemLine::Rts : ModemLine::Dtr))
        showMessage("キーヤーの設定をTLV.INIに書き込めませんでした", kAppCaption,
                    MessageIcon::Warning);
}

void SoundOptionsDialog::TrackBar1Change() {
    Label2->setText(QString::number(TrackBar1->value()));
    showWordsPerMinute();
}

// The speed that the track bar's level stands for, as operators count it.
void SoundOptionsDialog::showWordsPerMinute() {
    const double wpm = wordsPerMinute(timingForLevel(TrackBar1->value()));
    LabelWpm->setText(QStringLiteral("%1 WPM").arg(wpm, 0, 'f', 1));
}

void SoundOptionsDialog::TrackBar2Change() {
    // Takes effect with every movement of the slider, without waiting for OK, so the mark in the
    // meter can be matched to the live level.
    NoiseLevel = TrackBar2->value();
    PaintBox1->update();
}

void SoundOptionsDialog::Button1Click() {
    PlayFlg = CheckBox2->isChecked();
    PlayLevel = TrackBar1->value();
    USBIF4CW = CheckBox1->isChecked();
    storeKeyerPort();
    // The main window may not exist. Its ToolButton8 is enabled only when the keyer is off and
    // ToolButton3 is enabled too.
    if (Form1)
        Form1->ToolButton8->setEnabled(!USBIF4CW && Form1->ToolButton3->isEnabled());
    accept();
}

void SoundOptionsDialog::Button2Click() {
    reject();
}

// Both accept() and reject() end up here, and so does Escape, so this one place stops a running
// capture however the dialog is closed.
void SoundOptionsDialog::done(int result) {
    FormClose();
    QDialog::done(result);
}

void SoundOptionsDialog::FormClose() {
    if (SampleFlg && buffers_.allocated())
        Button4Click();
}

void SoundOptionsDialog::Button3Click() {
    if (SampleFlg && buffers_.allocated())
        return; // already sampling: the buffers in use stay as they are
    // When the capture device cannot be claimed for the meter, nothing has been changed yet and
    // the dialog simply does not sample.
    if (!acquireCapture(CaptureFeature::LevelMeter))
        return;
    // Must be set before the device starts, since drawSoundLevel drops whatever arrives while it
    // is false.
    SampleFlg = true;
    WaveIn& device = captureDevice();
    device.open(this); // without a device no level ever arrives
    buffers_.allocateAndQueue(device, 1);
    // Reset before the start, so that measuring begins with buffer 0.
    SampleIndex = 0;
    device.start();
}

// The order matters: the device is stopped and reset before the buffers are unprepared, and their
// memory is freed only after it is closed. The claim is given up last, when the device is no
// longer in use. The level falls to 0, but PeakLevel keeps its mark.
void SoundOptionsDialog::Button4Click() {
    if (!SampleFlg || !buffers_.allocated())
        return;
    WaveIn& device = captureDevice();
    device.stop();
    device.reset();
    buffers_.unprepare(device);
    device.close();
    SampleFlg = false;
    SoundLevel = 0;
    buffers_.free();
    releaseCapture(CaptureFeature::LevelMeter);
    PaintBox1->update();
}

void SoundOptionsDialog::customEvent(QEvent* event) {
    // Events that the thread class does not take are left to the base class.
    if (!MeterBufferThread::startFor(this, event))
        QDialog::customEvent(event);
}

void SoundOptionsDialog::drawSoundLevel() {
    if (!SampleFlg || !buffers_.allocated())
        return; // after the stop: the buffers are gone
    const WaveHeader* header = buffers_.Header(SampleIndex);
    // A buffer that came back without data is neither measured nor queued again, and SampleIndex
    // stays where it is.
    if (header->bytesRecorded == 0)
        return;
    // Only the first sample of the buffer counts. Samples are centred on 128, and the distance is
    // doubled: 128 gives 0, 192 gives 128 and 0 gives the largest level, 256.
    SoundLevel = std::abs(static_cast<int>(header->data[0]) - 128) * 2;
    // The sample has to be read before this call, because the device may overwrite the buffer once
    // it is queued again.
    buffers_.requeue(captureDevice(), SampleIndex);
    if (SoundLevel > PeakLevel)
        PeakLevel = SoundLevel;
    // Switches to the other buffer: 1 - 0 is 1, and 1 - 1 is 0.
    SampleIndex = 1 - SampleIndex;
    PaintBox1->update();
}

void SoundOptionsDialog::PaintBox1Paint(QPainter& canvas) {
    // Each rectangle includes its left and top edges, not its right and bottom.
    canvas.fillRect(QRect(0, 0, 256, 100), QColor(0, 0, 0));
    // The filter detector of the receiver needs no squelch: its mark is not shown.
    if (!UseFilterDetector)
        canvas.fillRect(QRect(0, 10, 2 * NoiseLevel, 35), QColor(0, 255, 0));
    // One pixel per unit of level, so the full 256 fills the meter's width. The squelch bar is
    // doubled to share that scale: a setting of 64 ends at 128, level with a SoundLevel of 128.
    canvas.fillRect(QRect(0, 55, SoundLevel, 35), QColor(0, 255, 0));
    // A two-pixel mark around the end of the longest bar so far: a peak of 100 covers columns 99
    // and 100. At peak 0 it starts at -1, so only column 0 shows.
    canvas.fillRect(QRect(PeakLevel - 1, 55, 2, 35), QColor(255, 0, 0));
}
