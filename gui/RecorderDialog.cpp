#include "gui/RecorderDialog.h"

#include "core/files/FileReplacement.h"
#include "core/playback/MorsePlayer.h"
#include "core/seams/Messages.h"
#include "core/settings/Settings.h"
#include "core/sound/RecordingTrim.h"
#include "core/sound/WavFile.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/WindowSetup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <span>

namespace telvane {

RecorderDialog::RecorderDialog(const Settings& settings, CaptureOwner& capture, QWidget* parent)
    : QDialog(parent), settings_(settings), capture_(capture) {
    setObjectName(QStringLiteral("recorderDialog"));
    setUpWindow(*this, QStringLiteral("録音"), 396, 93, Border::Fixed);
    fileNameEdit = new QLineEdit(this);
    fileNameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    fileNameEdit->setGeometry(144, 16, 233, 20);
    fileNameEdit->setAccessibleName(QStringLiteral("保存先ファイル名"));
    auto button = [this](const char* name, const char* caption, QRect geometry) {
        return makeButton(this, name, caption, geometry);
    };
    fileButton = button("fileButton", "保存先ファイル名(&F)", QRect(16, 16, 121, 25));
    okButton = button("okButton", "&OK", QRect(88, 56, 97, 25));
    cancelButton = button("cancelButton", "キャンセル(&C)", QRect(224, 56, 97, 25));
    okButton->setDefault(true); // Enter in the file name records, as OK does
    setTabOrder(fileNameEdit, fileButton);
    setTabOrder(fileButton, okButton);
    setTabOrder(okButton, cancelButton);
    connect(fileButton, &QPushButton::clicked, this, &RecorderDialog::chooseFile);
    connect(okButton, &QPushButton::clicked, this, &RecorderDialog::record);
    connect(cancelButton, &QPushButton::clicked, this, &RecorderDialog::onCancelClicked);
}

void RecorderDialog::chooseFile() {
    const std::optional<QString> chosen = runFileDialog(
        this, {FileDialogKind::Save, QStringLiteral("WAVファイル (*.WAV)"), fileNameEdit->text()});
    if (!chosen)
        return;
    QString name = *chosen;
    if (!QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QStringLiteral(".WAV");
    fileNameEdit->setText(name);
}

void RecorderDialog::onCancelClicked() {
    reject();
}

void RecorderDialog::setControlsEnabled(bool enabled) {
    setEnabled(enabled);
    for (QWidget* control :
         {static_cast<QWidget*>(fileButton), static_cast<QWidget*>(okButton),
          static_cast<QWidget*>(cancelButton), static_cast<QWidget*>(fileNameEdit)})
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

void RecorderDialog::record() {
    if (fileNameEdit->text().isEmpty()) {
        showMessage("ファイル名を指定してください！", kAppCaption, MessageIcon::Warning);
        fileNameEdit->setFocus();
        return;
    }
    setControlsEnabled(false);
    QCoreApplication::processEvents();
    // A reception that runs is listened to; nothing is created while another
    // feature holds the sound input, and a file that cannot be created leaves
    // the dialog usable for another name.
    const bool shared = capture_.holder() == CaptureFeature::Receiver;
    if (!shared && !capture_.acquire(CaptureFeature::Recorder)) {
        setControlsEnabled(true);
        return;
    }
    const QString name = fileNameEdit->text();
    if (!canCreate(name)) {
        if (!shared)
            capture_.release(CaptureFeature::Recorder);
        showMessage(QStringLiteral("ファイルを作成できません：%1").arg(name).toStdString(),
                    kAppCaption, MessageIcon::Error);
        setControlsEnabled(true);
        return;
    }
    recordedAudio_.clear();
    recording_ = true;
    const CaptureOwner::Listener keep = [this](std::span<const std::uint8_t> samples) {
        if (recording_)
            recordedAudio_.insert(recordedAudio_.end(), samples.begin(), samples.end());
    };
    if (shared) {
        capture_.listen(CaptureFeature::Recorder, keep);
        emit playRequested(); // returns when the playback has ended
        // The sound the reception has heard by now and not yet handed on is
        // not waited for: the playback's closing wait covers it.
        recording_ = false;
        capture_.stopListening(CaptureFeature::Recorder);
    } else {
        // The samples as the device gives them; returns once the input runs steadily.
        if (!capture_.start(CaptureFeature::Recorder, 0, keep)) {
            recording_ = false;
            capture_.stop(CaptureFeature::Recorder, false);
            showMessage(kNoInputDevice, kAppCaption, MessageIcon::Warning);
            setControlsEnabled(true);
            return;
        }
        emit playRequested(); // returns when the playback has ended
        const std::vector<std::uint8_t> rest = capture_.stop(CaptureFeature::Recorder, true);
        recordedAudio_.insert(recordedAudio_.end(), rest.begin(), rest.end());
        recording_ = false;
    }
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
    const PlaybackTiming timing = timingForLevel(settings_.playLevel);
    auto samples = [](int ms) { return static_cast<std::size_t>(ms) * kSampleRate_hz / 1000; };
    const SampleRange part = playbackPart(recordedAudio_, kLoudness, samples(kMargin_ms),
                                          samples(timing.unit_ms + kPlaybackTail_ms + kMargin_ms));
    recordedAudio_.erase(recordedAudio_.begin() + static_cast<std::ptrdiff_t>(part.end),
                         recordedAudio_.end());
    recordedAudio_.erase(recordedAudio_.begin(),
                         recordedAudio_.begin() + static_cast<std::ptrdiff_t>(part.begin));
}

} // namespace telvane
