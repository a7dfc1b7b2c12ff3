#include "RecorderDialog.h"

#include "CaptureOwner.h"
#include "FileDialogs.h"
#include "FileReplacement.h"
#include "WindowSetup.h"
#include "Messages.h"
#include "MorsePlayer.h"
#include "RecordingTrim.h"
#include "Settings.h"
#include "ReceiveWindow.h"
#include "MainWindow.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

using namespace telvane;

RecorderDialog* Form3 = nullptr;

namespace {
constexpr std::uint32_t kBufferBytes = 22050; // two seconds of the capture format
}

RecorderDialog::RecorderDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    setUpForm(*this, QStringLiteral("録音"), 396, 93, Border::Fixed);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(144, 16, 233, 20);
    auto button = [this](const char* name, const char* text, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "保存先ファイル名(&F)", QRect(16, 16, 121, 25));
    Button2 = button("Button2", "&OK", QRect(88, 56, 97, 25));
    Button3 = button("Button3", "キャンセル(&C)", QRect(224, 56, 97, 25));
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    connect(Button1, &QPushButton::clicked, this, &RecorderDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &RecorderDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &RecorderDialog::Button3Click);
}

void RecorderDialog::Button1Click() {
    const std::optional<QString> chosen = runFileDialog(
        this, {FileDialogKind::Save, QStringLiteral("WAVファイル (*.WAV)"), Edit1->text()});
    if (!chosen)
        return;
    QString name = *chosen;
    if (!QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QStringLiteral(".WAV");
    Edit1->setText(name);
}

void RecorderDialog::Button3Click() {
    reject();
}

void RecorderDialog::setControlsEnabled(bool enabled) {
    setEnabled(enabled);
    for (QWidget* control : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                             static_cast<QWidget*>(Button3), static_cast<QWidget*>(Edit1)})
        control->setEnabled(enabled);
}

namespace {

// Whether a file of this name can be created, found without emptying or
// leaving behind a file: one that exists stays as it is until the recording
// is written.
// The recording replaces an old file of that name only once it is written
// whole (a new file beside it, then a rename); a name where that cannot be
// done is refused before anything is recorded.
bool canCreate(const QString& name) {
    FileReplacement probe; // abandoned at once: nothing is left behind
    return probe.begin(QFile::encodeName(name).toStdString());
}

bool writeRecording(const QString& name, const std::vector<std::uint8_t>& bytes) {
    return replaceFileContents(
        QFile::encodeName(name).toStdString(),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

constexpr const char* kNoInputDevice = "サウンド入力デバイスが見つかりません！";

} // namespace

void RecorderDialog::Button2Click() {
    if (Edit1->text().isEmpty()) {
        showMessage("ファイル名を指定してください！", kAppCaption, MessageIcon::Warning);
        Edit1->setFocus();
        return;
    }
    setControlsEnabled(false);
    QCoreApplication::processEvents();
    // Nothing is created while another feature holds the sound input, and a
    // file that cannot be created leaves the dialog usable for another name.
    if (!acquireCapture(CaptureFeature::Recorder)) {
        setControlsEnabled(true);
        return;
    }
    const QString name = Edit1->text();
    if (!canCreate(name)) {
        releaseCapture(CaptureFeature::Recorder);
        showMessage(QStringLiteral("ファイルを作成できません：%1").arg(name).toStdString(),
                    kAppCaption, MessageIcon::Error);
        setControlsEnabled(true);
        return;
    }
    recordedAudio_.clear();
    CaptureActive = true;
    WaveIn& device = captureDevice();
    if (!device.open(this)) {
        CaptureActive = false;
        releaseCapture(CaptureFeature::Recorder);
        showMessage(kNoInputDevice, kAppCaption, MessageIcon::Warning);
        setControlsEnabled(true);
        return;
    }
    buffers_.allocateAndQueue(device, kBufferBytes);
    recordBufferIndex_ = 0;
    device.start(); // returns once the input runs steadily

    if (Form1)
        Form1->Button4Click(); // returns when the playback has ended

    CaptureActive = false;
    device.stop();
    device.reset();
    buffers_.unprepare(device);
    device.close();
    for (int pass = 0; pass < 2; ++pass) {
        const WaveHeader* header = buffers_.Header(recordBufferIndex_);
        recordedAudio_.insert(recordedAudio_.end(), header->data,
                              header->data + header->bytesRecorded);
        if (pass == 0)
            recordBufferIndex_ = recordBufferIndex_ == 0 ? 1 : 0;
    }
    buffers_.free();
    releaseCapture(CaptureFeature::Recorder);
    keepThePlayback();
    if (recordedAudio_.empty()) {
        // The input delivered nothing: no file, no report of success.
        showMessage(kNoInputDevice, kAppCaption, MessageIcon::Warning);
        setControlsEnabled(true);
        return;
    }
    const bool written = writeRecording(name, makeWav(recordedAudio_));
    recordedAudio_.clear();
    recordedAudio_.shrink_to_fit();
    if (!written) {
        showMessage(
            QStringLiteral("ファイルを書き込めません：%1\n元のファイルはそのまま残っています。")
                .arg(name)
                .toStdString(),
            kAppCaption, MessageIcon::Error);
        setControlsEnabled(true);
        return;
    }
    showMessage("録音完了！", kAppCaption, MessageIcon::Information);
    accept();
}

void RecorderDialog::keepThePlayback() {
    // The capture runs before the first tone reaches the input (the tone output
    // may first have to start, then the sound passes the output's and the
    // input's buffers) and stops once what the input heard has arrived; that
    // silence is not part of the playback, which sounds its first tone at once
    // and ends with the gap after the last element and the closing wait.
    constexpr int kLoudness = 12;  // clearly not silence
    constexpr int kMargin_ms = 20; // the tone's rise, and room either side
    const PlaybackTiming timing = timingForLevel(PlayLevel);
    auto samples = [](int ms) { return static_cast<std::size_t>(ms) * kSampleRate_hz / 1000; };
    const SampleRange part = playbackPart(recordedAudio_, kLoudness, samples(kMargin_ms),
                                          samples(timing.unit_ms + kPlaybackTail_ms + kMargin_ms));
    recordedAudio_.erase(recordedAudio_.begin() + static_cast<std::ptrdiff_t>(part.end),
                         recordedAudio_.end());
    recordedAudio_.erase(recordedAudio_.begin(),
                         recordedAudio_.begin() + static_cast<std::ptrdiff_t>(part.begin));
}

void RecorderDialog::customEvent(QEvent* event) {
    if (!RecordedBufferThread::startFor(this, event))
        QDialog::customEvent(event);
}

void RecorderDialog::storeWaveData() {
    const WaveHeader* header = buffers_.Header(recordBufferIndex_);
    if (CaptureActive && header && header->bytesRecorded > 0) {
        recordedAudio_.insert(recordedAudio_.end(), header->data,
                              header->data + header->bytesRecorded);
        buffers_.requeue(captureDevice(), recordBufferIndex_);
    }
    recordBufferIndex_ = recordBufferIndex_ == 0 ? 1 : 0;
}
