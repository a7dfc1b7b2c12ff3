/*
 * Puts the sound, keyer and key server settings into controls and writes them back on OK.
 * showSettings fills the controls from the settings and the INI file; onOkClicked stores nothing
 * until the listening address has been read. The squelch goes its own way: the slider changes the
 * setting at once, and done takes the change back unless the dialog was accepted. The level meter
 * gets blocks either by listening in on a reception or from a capture of its own; showLevel turns
 * a block into a bar length that drawMeter paints. sampling_ and listening_ record which of the
 * two has to be ended.
 */
#include "gui/SoundOptionsDialog.h"

#include "core/playback/MorsePlayer.h"
#include "core/seams/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/Settings.h"
#include "keyer/KeyerSettings.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/WindowSetup.h"
#include "platform/keying/UdpKeyingServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>

namespace telvane {

// Builds the controls at fixed places, connects them and then loads the settings.
// squelchOnOpening_ is taken in the initializer list because showSettings may already change the
// setting: a stored 200 becomes 128 through the slider's handler, yet leaving without OK has to
// put 200 back.
SoundOptionsDialog::SoundOptionsDialog(Settings& settings, CaptureOwner& capture, QWidget* parent)
    : QDialog(parent), settings_(settings), capture_(capture),
      squelchOnOpening_(settings.squelchLevel) {
    setObjectName(QStringLiteral("soundOptionsDialog"));
    setUpWindow(*this, QStringLiteral("サウンドオプション"), 319, 517, Border::Fixed);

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
    auto button = [this](const char* name, const char* caption, QRect geometry) {
        return makeButton(this, name, caption, geometry);
    };
    // The tick distance is also the page step, so a click beside the handle moves it by one mark:
    // 16 on the squelch's scale of 0 to 128, which makes eight steps from end to end.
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
    speedLabel = label("speedLabel", "再生スピード", QRect(16, 12, 120, 16));
    speedSlider = slider("speedSlider", 1, 10, 1, QRect(16, 30, 240, 28));
    speedValueLabel = label("speedValueLabel", "", QRect(268, 36, 32, 16));
    wpmLabel = label("wpmLabel", "", QRect(140, 12, 160, 16));
    wpmLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    framingCheck = check("framingCheck", "本文開始／終了符号をつける", QRect(16, 68, 280, 18));
    inputDeviceLabel = label("inputDeviceLabel", "入力デバイス", QRect(16, 100, 84, 16));
    inputDeviceCombo = new QComboBox(this);
    inputDeviceCombo->setObjectName(QStringLiteral("inputDeviceCombo"));
    inputDeviceCombo->setGeometry(100, 96, 203, 22);
    inputDeviceLabel->setBuddy(inputDeviceCombo);
    levelLabel = label("levelLabel", "サウンドレベル", QRect(16, 134, 100, 16));
    sampleButton = button("sampleButton", "サンプル取得", QRect(128, 128, 88, 24));
    // 「停止」 stops the meter; only the window's own buttons close it.
    endSampleButton = button("endSampleButton", "停止", QRect(224, 128, 48, 24));
    // The view holds no drawing code of this dialog; it calls back into paintLevelMeter, so what
    // it shows comes from the members and settings as they are at the time of painting.
    levelMeter = new LevelMeterView([this](QPainter& canvas) { paintLevelMeter(canvas); }, this);
    levelMeter->setObjectName(QStringLiteral("levelMeter"));
    levelMeter->setGeometry(16, 158, 256, 100);
    // The squelch's scale lies under the meter's, so its caption goes above it.
    squelchLabel = label("squelchLabel", "スケルチ", QRect(16, 262, 120, 16));
    meterSourceLabel = label("meterSourceLabel", "", QRect(140, 262, 172, 16));
    meterSourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    squelchSlider = slider("squelchSlider", 0, 128, 16, QRect(10, 280, 250, 28));
    squelchValueLabel = label("squelchValueLabel", "", QRect(268, 286, 32, 16));
    squelchLabel->setBuddy(squelchSlider);
    keyerCheck = check("keyerCheck", "USBIF4CWを使用する", QRect(16, 314, 156, 18));
    keyingPriorityLabel =
        label("keyingPriorityLabel", "優先度を上げられません", QRect(172, 315, 140, 16));
    keyingPriorityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Hidden until showKeyingPriority is given a refusal to report.
    keyingPriorityLabel->hide();
    portLabel = label("portLabel", "ポート", QRect(34, 340, 40, 16));
    portCombo = new QComboBox(this);
    portCombo->setObjectName(QStringLiteral("portCombo"));
    // Editable, so that a port missing from the list of serial ports can be typed in.
    portCombo->setEditable(true);
    portCombo->setGeometry(74, 336, 132, 22);
    keyLineLabel = label("keyLineLabel", "キー線", QRect(214, 340, 40, 16));
    keyLineCombo = new QComboBox(this);
    keyLineCombo->setObjectName(QStringLiteral("keyLineCombo"));
    // The order matters: showSettings and storeKeyerPort take index 0 as DTR and index 1 as RTS.
    keyLineCombo->addItems({QStringLiteral("DTR"), QStringLiteral("RTS")});
    keyLineCombo->setGeometry(256, 336, 56, 22);
    // Names for a screen reader: each control's label, or what it shows.
    speedSlider->setAccessibleName(speedLabel->text());
    levelMeter->setAccessibleName(levelLabel->text());
    squelchSlider->setAccessibleName(squelchLabel->text());
    portCombo->setAccessibleName(portLabel->text());
    portCombo->lineEdit()->setAccessibleName(portLabel->text());
    keyLineCombo->setAccessibleName(keyLineLabel->text());
    inputDeviceCombo->setAccessibleName(inputDeviceLabel->text());
    serverCheck = check("serverCheck", "ロガーからの送信を受け付ける", QRect(16, 366, 280, 18));
    serverOutputCombo = new QComboBox(this);
    serverOutputCombo->setObjectName(QStringLiteral("serverOutputCombo"));
    // Each entry carries as its data the word the settings store ("tone", "serial", "radio"). The
    // code looks up and compares this data, so the caption can be reworded freely while the word
    // has to stay.
    serverOutputCombo->addItem(QStringLiteral("トーン"), QStringLiteral("tone"));
    serverOutputCombo->addItem(QStringLiteral("シリアルキーヤー"), QStringLiteral("serial"));
    serverOutputCombo->addItem(QStringLiteral("無線機 (Hamlib)"), QStringLiteral("radio"));
    serverOutputCombo->setGeometry(34, 388, 132, 22);
    serverOutputCombo->setAccessibleName(QStringLiteral("送信に使う出力"));
    listenLabel = label("listenLabel", "待受", QRect(174, 392, 30, 16));
    listenEdit = new QLineEdit(this);
    listenEdit->setObjectName(QStringLiteral("listenEdit"));
    listenEdit->setGeometry(204, 388, 108, 22);
    listenEdit->setAccessibleName(QStringLiteral("待ち受けるアドレスとポート"));
    listenLabel->setBuddy(listenEdit);
    rigLabel = label("rigLabel", "無線機", QRect(34, 418, 44, 16));
    rigModelSpin = new QSpinBox(this);
    rigModelSpin->setObjectName(QStringLiteral("rigModelSpin"));
    rigModelSpin->setRange(1, 99999);
    rigModelSpin->setGeometry(78, 414, 72, 22);
    rigModelSpin->setAccessibleName(QStringLiteral("Hamlib の機種番号"));
    rigModelSpin->setToolTip(QStringLiteral("Hamlib の機種番号 (2: rigctld)"));
    rigPortEdit = new QLineEdit(this);
    rigPortEdit->setObjectName(QStringLiteral("rigPortEdit"));
    rigPortEdit->setGeometry(156, 414, 156, 22);
    rigPortEdit->setAccessibleName(QStringLiteral("無線機のポート (rigctld はホスト:ポート)"));
    rigPortEdit->setToolTip(rigPortEdit->accessibleName());
    serverStatusLabel = label("serverStatusLabel", "", QRect(16, 442, 296, 42));
    serverStatusLabel->setWordWrap(true);
    serverStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    okButton = button("okButton", "&OK", QRect(144, 486, 76, 25));
    cancelButton = button("cancelButton", "キャンセル(&C)", QRect(228, 486, 84, 25));

    // Connected before showSettings, so that loading the values runs the same handlers as a move
    // by hand and the labels and enabled states follow.
    connect(speedSlider, &QSlider::valueChanged, this, &SoundOptionsDialog::onSpeedChanged);
    connect(squelchSlider, &QSlider::valueChanged, this, &SoundOptionsDialog::onSquelchChanged);
    connect(keyerCheck, &QCheckBox::toggled, this, &SoundOptionsDialog::onKeyerToggled);
    connect(serverCheck, &QCheckBox::toggled, this, &SoundOptionsDialog::onServerToggled);
    connect(serverOutputCombo, &QComboBox::currentIndexChanged, this,
            &SoundOptionsDialog::onServerToggled);
    connect(listenEdit, &QLineEdit::textChanged, this, &SoundOptionsDialog::showServerWarning);
    connect(okButton, &QPushButton::clicked, this, &SoundOptionsDialog::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &SoundOptionsDialog::onCancelClicked);
    connect(sampleButton, &QPushButton::clicked, this, &SoundOptionsDialog::startSampling);
    connect(endSampleButton, &QPushButton::clicked, this, &SoundOptionsDialog::stopSampling);
    showSettings();
    // Connected only after showSettings has filled the list: adding the first entry to an empty
    // combo box already changes its index, and that is not a choice made by the user.
    connect(inputDeviceCombo, &QComboBox::currentIndexChanged, this,
            &SoundOptionsDialog::onInputDeviceChosen);
}

// Covers a dialog destroyed without passing through done. The capture owner holds callbacks that
// capture this dialog, so the meter has to be ended while its members still exist.
SoundOptionsDialog::~SoundOptionsDialog() {
    finishSampling();
}

// Loads the controls from the settings. Qt emits a change signal only when a value really differs
// from the one the control has, so what the handlers would do is also done here by direct calls;
// otherwise a stored value equal to the control's initial one would leave its label empty or its
// neighbours enabled.
void SoundOptionsDialog::showSettings() {
    peakLevel_ = 0;
    framingCheck->setChecked(settings_.framePlayback);
    // A track bar keeps its position within its range, and a change of
    // position runs its handler: a stored squelch above 128 becomes 128 here.
    speedSlider->setValue(settings_.playLevel);
    squelchSlider->setValue(settings_.squelchLevel);
    // A stored squelch of 0 is where the slider already stands, so no handler has written this
    // label. Reading the slider rather than the setting gives the value after limiting to 0 to
    // 128.
    squelchValueLabel->setText(QString::number(squelchSlider->value()));
    speedValueLabel->setText(QString::number(settings_.playLevel));
    showWordsPerMinute();
    keyerCheck->setChecked(settings_.useKeyer);

    // The port and key line are read from the INI file itself and remembered, so that
    // storeKeyerPort can tell whether the user changed either of them.
    const KeyerSettings keyer = readKeyerSettings(IniFile(settings_.path()));
    storedPort_ = keyer.port;
    storedKeyLine_ = keyer.keyLine == ModemLine::Rts ? 1 : 0;
    for (const std::string& port : listSerialPorts())
        portCombo->addItem(QString::fromStdString(port));
    // Set after the list is filled, because the first entry added to the combo box becomes its
    // current text. The stored port is shown even if it is not among those found now.
    portCombo->setEditText(QString::fromStdString(storedPort_));
    keyLineCombo->setCurrentIndex(storedKeyLine_);
    onKeyerToggled();
    const KeyServerSetting& server = settings_.keyServer;
    serverCheck->setChecked(server.on);
    // findData gives -1 for a word that is not in the list; the maximum turns that into entry 0,
    // the tone.
    serverOutputCombo->setCurrentIndex(
        std::max(0, serverOutputCombo->findData(QString::fromStdString(server.output))));
    listenEdit->setText(
        QStringLiteral("%1:%2").arg(QString::fromStdString(server.address)).arg(server.port));
    rigModelSpin->setValue(server.rigModel);
    rigPortEdit->setText(QString::fromStdString(server.rigPort));
    onServerToggled();
    showInputDevices();
}

// Also runs when the output changes. The radio's model and port can be edited only if the server
// is on and its output is the radio; with the server off everything below the check box is grey,
// but the values stay.
void SoundOptionsDialog::onServerToggled() {
    const bool on = serverCheck->isChecked();
    const bool radio = serverOutputCombo->currentData().toString() == QLatin1String("radio");
    serverOutputCombo->setEnabled(on);
    listenLabel->setEnabled(on);
    listenEdit->setEnabled(on);
    rigLabel->setEnabled(on && radio);
    rigModelSpin->setEnabled(on && radio);
    rigPortEdit->setEnabled(on && radio);
}

// Keeps the status apart from the text of the label, because the warning after it is worked out
// anew with each edit of the address.
void SoundOptionsDialog::setServerStatus(const QString& status) {
    serverStatus_ = status;
    showServerWarning();
}

namespace {

// "ADDRESS:PORT", "ADDRESS" (the usual port) or "[IPv6]:PORT".
bool parseListen(const QString& text, std::string& address, int& port) {
    QString host = text.trimmed();
    port = kCwDaemonPort;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    const bool bracketed = host.startsWith(QLatin1Char('['));
    if (colon > 0 && (bracketed || host.indexOf(QLatin1Char(':')) == colon)) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        // toInt reports text that is not a number through ok; port 0 is refused as well, leaving 1
        // to 65535.
        if (!ok || port < 1 || port > 65535)
            return false;
        host = host.left(colon);
    }
    // The brackets only separate an IPv6 address from its port; inet_pton does not accept them.
    if (bracketed && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    address = host.toStdString();
    // Only the result of the conversion counts, not the bytes. An in6_addr has room for both
    // families, so one buffer serves both attempts. inet_pton reads numeric addresses and resolves
    // no names, so a host name passes only if isLoopback accepts it.
    in6_addr probe{};
    return !address.empty() && (UdpKeyingServer::isLoopback(address) ||
                                ::inet_pton(AF_INET, address.c_str(), &probe) == 1 ||
                                ::inet_pton(AF_INET6, address.c_str(), &probe) == 1);
}

} // namespace

// Runs on each change of the address text and of the status. Text that cannot be read yet, as
// while it is being typed, gets no warning; takeServerSetting reports it on OK.
void SoundOptionsDialog::showServerWarning() {
    std::string address;
    int port = 0;
    QString text = serverStatus_;
    if (parseListen(listenEdit->text(), address, port) && !UdpKeyingServer::isLoopback(address)) {
        text += QStringLiteral("\n注意: %1 で待ち受けると、このポートに届く人は誰でも送信機を"
                               "キーイングできます")
                    .arg(QString::fromStdString(address));
    }
    // With an empty status the warning would begin with its line break; trimming removes it.
    serverStatusLabel->setText(text.trimmed());
}

// Works on a copy, so an address that cannot be read leaves the settings as they were. Returns
// false in that case, which keeps the dialog open. The address has to be readable even while the
// server is switched off.
bool SoundOptionsDialog::takeServerSetting() {
    KeyServerSetting server = settings_.keyServer;
    if (!parseListen(listenEdit->text(), server.address, server.port)) {
        showMessage("待ち受けるアドレスは 127.0.0.1:6789 のように数字で書いてください", kAppCaption,
                    MessageIcon::Warning);
        return false;
    }
    server.on = serverCheck->isChecked();
    server.output = serverOutputCombo->currentData().toString().toStdString();
    server.rigModel = rigModelSpin->value();
    server.rigPort = rigPortEdit->text().trimmed().toStdString();
    // Compared before the assignment and announced after it: whoever handles the signal finds the
    // new values in the settings, and an OK without a change here emits nothing.
    const bool changed = !(server == settings_.keyServer);
    settings_.keyServer = server;
    if (changed)
        emit serverSettingChanged();
    return true;
}

// Fills the list and remembers in shownInputDevice_ the entry that stands for the stored choice.
// An empty stored name means the default device, so the entry marked as default stands for it.
void SoundOptionsDialog::showInputDevices() {
    const std::string& stored = settings_.inputDevice;
    shownInputDevice_ = -1;
    for (const CaptureDeviceInfo& device : capture_.device().devices()) {
        QString text =
            QString::fromStdString(device.description.empty() ? device.name : device.description);
        if (device.isDefault)
            text += QStringLiteral("（既定）");
        inputDeviceCombo->addItem(text, QString::fromStdString(device.name));
        const bool isStored = stored.empty() ? device.isDefault : device.name == stored;
        // The first match is kept, should two entries fit.
        if (isStored && shownInputDevice_ < 0)
            shownInputDevice_ = inputDeviceCombo->count() - 1;
    }
    if (shownInputDevice_ < 0 && !stored.empty()) {
        // Chosen earlier and gone now: capture takes the default meanwhile.
        inputDeviceCombo->addItem(QString::fromStdString(stored) +
                                      QStringLiteral("（見つかりません）"),
                                  QString::fromStdString(stored));
        // The entry for the missing device counts as the stored choice, so an OK without touching
        // the list keeps its name for the time it is back.
        shownInputDevice_ = inputDeviceCombo->count() - 1;
    }
    // Without a stored choice and without a device marked as default the index is still -1; the
    // list then shows its first entry.
    inputDeviceCombo->setCurrentIndex(std::max(shownInputDevice_, 0));
}

// The choice in the combo box: the stored one while it is untouched (an empty
// one follows the sound server's default), else the device's name.
std::string SoundOptionsDialog::chosenInputDevice() const {
    // Example: nothing is stored and the default device is entry 1. Entry 1 yields the empty name,
    // so capture goes on following the default; entry 0 yields that device's own name; going back
    // to entry 1 yields the empty name again.
    if (inputDeviceCombo->currentIndex() == shownInputDevice_ || inputDeviceCombo->count() == 0)
        return settings_.inputDevice;
    return inputDeviceCombo->currentData().toString().toStdString();
}

// The meter listens to the device being chosen, before OK.
void SoundOptionsDialog::onInputDeviceChosen() {
    // Without a running meter there is nothing to switch over; startSampling asks for the choice
    // itself. With one, the stop has to come first, since startSampling returns at once while
    // sampling_ is set.
    if (!sampling_)
        return;
    stopSampling();
    startSampling();
}

// An empty refusal means that the priority was granted and hides the label. Otherwise the reason
// goes into the tool tip, and into the description for screen readers, which is copied from it.
void SoundOptionsDialog::showKeyingPriority(const std::string& refusal) {
    keyingPriorityLabel->setVisible(!refusal.empty());
    const QString tip = QStringLiteral("キーイングのスレッドをリアルタイム優先度にできません (%1)。"
                                       "負荷が高いとキーイングの時間がずれることがあります。")
                            .arg(QString::fromStdString(refusal));
    keyingPriorityLabel->setToolTip(refusal.empty() ? QString() : tip);
    keyingPriorityLabel->setAccessibleDescription(keyingPriorityLabel->toolTip());
}

void SoundOptionsDialog::onKeyerToggled() {
    for (QWidget* control :
         {static_cast<QWidget*>(portLabel), static_cast<QWidget*>(portCombo),
          static_cast<QWidget*>(keyLineLabel), static_cast<QWidget*>(keyLineCombo)})
        control->setEnabled(keyerCheck->isChecked());
}

// The keyer library reads the port when it opens it, so a change goes to the
// settings file at once rather than at the program's end.
void SoundOptionsDialog::storeKeyerPort() {
    // An empty port is never written, and neither is a pair equal to the one read on opening. A
    // change of the key line alone is enough to write both. If writing fails a message is shown,
    // but the OK that called this goes on.
    const std::string port = portCombo->currentText().trimmed().toStdString();
    const int keyLine = keyLineCombo->currentIndex();
    if (port.empty() || (port == storedPort_ && keyLine == storedKeyLine_))
        return;
    IniFile file(settings_.path());
    if (!writeKeyerPort(file, port, keyLine == 1 ? ModemLine::Rts : ModemLine::Dtr))
        showMessage("キーヤーの設定をTLV.INIに書き込めませんでした", kAppCaption,
                    MessageIcon::Warning);
}

void SoundOptionsDialog::onSpeedChanged() {
    speedValueLabel->setText(QString::number(speedSlider->value()));
    showWordsPerMinute();
}

// The speed that the track bar's level stands for, as operators count it and
// as the receive window reads it: by the length of a dot.
void SoundOptionsDialog::showWordsPerMinute() {
    // Goes by the slider and not by the setting, so the label shows the speed of a level before OK
    // stores it.
    const int wpm =
        shownWordsPerMinute(wordsPerMinuteOfDot(timingForLevel(speedSlider->value()).unit_ms));
    wpmLabel->setText(QStringLiteral("%1 WPM").arg(wpm));
}

// Takes effect in the settings at once, so the squelch can be tried out by ear and eye. The
// repaint is needed because the meter draws the squelch bar from the setting.
void SoundOptionsDialog::onSquelchChanged() {
    settings_.squelchLevel = squelchSlider->value();
    squelchValueLabel->setText(QString::number(squelchSlider->value()));
    levelMeter->update();
}

// The server settings come first because only they can be refused; returning there leaves the
// remaining settings untouched. keyerUseChanged comes after the port is stored, so a keyer opened
// in response reads the new one. accept then leads to done, which hands the stored input device to
// the capture.
void SoundOptionsDialog::onOkClicked() {
    if (!takeServerSetting())
        return;
    settings_.framePlayback = framingCheck->isChecked();
    settings_.playLevel = speedSlider->value();
    settings_.useKeyer = keyerCheck->isChecked();
    settings_.inputDevice = chosenInputDevice();
    storeKeyerPort();
    emit keyerUseChanged();
    accept();
}

void SoundOptionsDialog::onCancelClicked() {
    reject();
}

// QDialog leads accept and reject through here, so the clean-up stands in one place. The meter is
// stopped before the input device is set, because startSampling may have pointed the capture at a
// device that was only being tried.
void SoundOptionsDialog::done(int result) {
    finishSampling();
    // The squelch acts while the slider moves; leaving without OK (キャンセル,
    // Escape, the title bar) takes the move back.
    if (result != QDialog::Accepted)
        settings_.squelchLevel = squelchOnOpening_;
    capture_.device().setInputDevice(settings_.inputDevice); // as OK stored it, or as before
    QDialog::done(result);
}

void SoundOptionsDialog::finishSampling() {
    if (sampling_)
        stopSampling();
}

// Starts the meter on the device chosen in the list, which need not be stored yet. If another
// feature than the receiver holds the sound input, acquire fails and the dialog stays as it was.
void SoundOptionsDialog::startSampling() {
    if (sampling_)
        return; // already sampling: the capture in use stays as it is
    const std::string chosen = chosenInputDevice();
    const auto level = [this](std::span<const std::uint8_t> samples) { showLevel(samples); };
    if (capture_.holder() == CaptureFeature::Receiver) {
        // A reception runs: the meter listens in when it takes the chosen
        // device, else it captures that device beside it if it can.
        sampling_ = true;
        listening_ = true;
        // The owner reports which device is really heard, and showMeterSource names it if it is
        // not the chosen one. The last argument lets the owner end the listening from its side;
        // endListening then resets the dialog without calling the owner back.
        const CaptureOwner::Heard heard =
            capture_.listen(CaptureFeature::LevelMeter, chosen, level, [this] { endListening(); });
        showMeterSource(heard.device, chosen);
        return;
    }
    if (!capture_.acquire(CaptureFeature::LevelMeter))
        return;
    // Set before the start and left set if that fails, so that stopSampling still ends what
    // acquire began.
    sampling_ = true;
    capture_.device().setInputDevice(chosen);
    capture_.start(CaptureFeature::LevelMeter, kMeterBlock, level); // without a device no level
}

// Resets the meter after a stop by the user as well as after an end reported by the capture owner.
// Only the current level drops to zero; the peak mark stays until the dialog is opened anew.
void SoundOptionsDialog::endListening() {
    listening_ = false;
    sampling_ = false;
    soundLevel_ = 0;
    showMeterSource({}, {});
    levelMeter->setLevels(soundLevel_, peakLevel_);
    levelMeter->update();
}

void SoundOptionsDialog::stopSampling() {
    if (!sampling_)
        return;
    // While listening in, only the listener is removed and the reception keeps running; a capture
    // of the meter's own is stopped as a whole. The branch has to precede endListening, which
    // clears listening_.
    if (listening_)
        capture_.stopListening(CaptureFeature::LevelMeter);
    else
        capture_.stop(CaptureFeature::LevelMeter, false);
    endListening();
}

// Says beside the meter which device it shows when that is not the chosen one, and clears the note
// when they agree. An empty name for the shown device stands for the default.
void SoundOptionsDialog::showMeterSource(const std::string& shown, const std::string& chosen) {
    if (capture_.sameDevice(shown, chosen)) {
        meterSourceLabel->clear();
        meterSourceLabel->setToolTip({});
        levelMeter->setAccessibleDescription({});
        return;
    }
    // The device by the name the list shows.
    QString name =
        shown.empty() ? QStringLiteral("既定の入力デバイス") : QString::fromStdString(shown);
    // Looks for the caption under which the list shows the device. An empty name matches no
    // device, so the default is found by the mark that showInputDevices appends to its caption. If
    // nothing matches, the name set above remains.
    for (int i = 0; i < inputDeviceCombo->count(); ++i)
        if (inputDeviceCombo->itemData(i).toString().toStdString() == shown ||
            (shown.empty() && inputDeviceCombo->itemText(i).endsWith(QStringLiteral("（既定）"))))
            name = inputDeviceCombo->itemText(i);
    const QString text = QStringLiteral("表示中: 受信中の %1").arg(name);
    // The label is narrow, so a long name is cut off with an ellipsis there; the tool tip and the
    // description carry it in full.
    meterSourceLabel->setText(meterSourceLabel->fontMetrics().elidedText(
        text, Qt::ElideRight, meterSourceLabel->width()));
    const QString whole =
        QStringLiteral("受信中のため、メーターは受信中の入力デバイス「%1」を表示しています")
            .arg(name);
    meterSourceLabel->setToolTip(whole);
    levelMeter->setAccessibleDescription(whole);
}

void SoundOptionsDialog::showLevel(std::span<const std::uint8_t> samples) {
    if (samples.empty())
        return;
    // The peak of the block: a steady tone shows as a steady bar.
    int deviation = 0;
    // The samples are unsigned bytes with silence at 128. The distance from it reaches 128 for a
    // sample of 0 and 127 for 255, so doubled it fits the meter's 256 pixels; a loudest sample of
    // 168 is 40 away and gives a bar of 80.
    for (const std::uint8_t sample : samples)
        deviation = std::max(deviation, std::abs(static_cast<int>(sample) - 128));
    soundLevel_ = deviation * 2;
    // The peak only rises here, so the red line marks the loudest block so far.
    if (soundLevel_ > peakLevel_)
        peakLevel_ = soundLevel_;
    levelMeter->setLevels(soundLevel_, peakLevel_);
    levelMeter->update();
}

void SoundOptionsDialog::paintLevelMeter(QPainter& canvas) {
    // The filter detector of the receiver needs no squelch: its mark is not shown.
    drawMeter(canvas, settings_.squelchLevel, !settings_.useFilterDetector, soundLevel_,
              peakLevel_);
}

// Draws from its arguments alone, in pixels: the squelch bar in the upper half, the sound bar in
// the lower one. sound and peak come already doubled, squelch does not.
void SoundOptionsDialog::drawMeter(QPainter& canvas, int squelch, bool showSquelch, int sound,
                                   int peak) {
    // Each rectangle includes its left and top edges, not its right and bottom.
    canvas.fillRect(QRect(0, 0, 256, 100), QColor(0, 0, 0));
    // Doubled to lie on the same scale as the sound: a squelch of 40 ends at pixel 80, exactly
    // where the bar of a sound with deviation 40 ends, so the two can be compared by eye.
    if (showSquelch)
        canvas.fillRect(QRect(0, 10, 2 * squelch, 35), QColor(0, 255, 0));
    canvas.fillRect(QRect(0, 55, sound, 35), QColor(0, 255, 0));
    // Two pixels wide and starting one before the peak, so that at the full level of 256 the
    // column at 255 is still inside the meter.
    canvas.fillRect(QRect(peak - 1, 55, 2, 35), QColor(255, 0, 0));
}

} // namespace telvane
