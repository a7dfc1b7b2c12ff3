/*
 * Builds a chain in which each part uses the one before it: the keying output, the session on that
 * output, and the UDP server in front of the session. Applying a setting first tears down what
 * runs, then picks the output and builds the chain anew. A step that fails leaves no session
 * behind and puts its reason in the status text. The code tables, once loaded, are kept across
 * restarts.
 */
#include "gui/LoggerServer.h"

#include "core/settings/Settings.h"
#include "platform/desktop/InstalledData.h"
#include "platform/keying/HamlibOutput.h"
#include "platform/keying/KeyingOutputs.h"
#include "platform/keying/SenderPriority.h"
#include "platform/keying/UdpKeyingServer.h"

#include <QFile>

#include <cstdio>

namespace telvane {

LoggerServer::LoggerServer(KeyerLibrary& keyer, keying::KeyArbiter& arbiter)
    : keyer_(keyer), arbiter_(arbiter) {}

LoggerServer::~LoggerServer() {
    stop();
}

int LoggerServer::port() const {
    return server_ ? server_->port() : 0;
}

QString LoggerServer::exposureWarning(const std::string& address) {
    if (UdpKeyingServer::isLoopback(address))
        return {};
    return QStringLiteral(
               "注意: %1 で待ち受けます。このポートに届く人は誰でも送信機をキーイングできます")
        .arg(QString::fromStdString(address));
}

bool LoggerServer::loadTables() {
    if (tables_.loaded())
        return true;
    const QString folder = installedDataDirectory() + QStringLiteral("/tables/");
    return tables_.load(QFile::encodeName(folder + QStringLiteral("ENGLISH.CWD")).toStdString(),
                        QFile::encodeName(folder + QStringLiteral("JAPANESE.CWD")).toStdString());
}

void LoggerServer::stop() {
    // The session first: a reply still due goes out through the socket.
    if (session_)
        session_->stop();
    if (server_)
        server_->stop();
    // The reverse of the building order: the server refers to the session and the session to the
    // output, so each goes before what it uses.
    server_.reset();
    session_.reset();
    output_.reset();
    // This overwrites the status, so a failure text has to be set after the call.
    status_ = QStringLiteral("停止中");
}

void LoggerServer::apply(const KeyServerSetting& setting) {
    stop();
    if (!setting.on)
        return;
    if (!loadTables()) {
        status_ = QStringLiteral("開始できません: 符号表 ENGLISH.CWD を読めません");
        return;
    }
    std::string why;
    QString outputName;
    // Only the tone branch can clear this, so the note about uneven code lengths does not appear
    // for the serial keyer or a radio.
    bool realTime = true;
    if (setting.output == "serial") {
        auto serial = std::make_unique<SerialKeyingOutput>(keyer_);
        // The output stays local until it has opened; on failure it is destroyed here and the
        // member remains empty.
        if (!serial->open(why)) {
            status_ = QStringLiteral("開始できません: シリアルキーヤー: %1")
                          .arg(QString::fromStdString(why));
            return;
        }
        output_ = std::move(serial);
        outputName = QStringLiteral("シリアルキーヤー");
    } else if (setting.output == "radio") {
        auto radio = std::make_unique<HamlibOutput>(
            RadioSettings{setting.rigModel, setting.rigPort, setting.rigSpeed});
        if (!radio->open(why)) {
            status_ = QStringLiteral("開始できません: 無線機: %1").arg(QString::fromStdString(why));
            return;
        }
        output_ = std::move(radio);
        outputName = QStringLiteral("無線機 (Hamlib)");
    } else {
        // Any output name other than "serial" and "radio" ends up here and keys the tone.
        if (!tone_ || !tone_->prepare()) {
            status_ = QStringLiteral("開始できません: サウンド出力デバイスがありません");
            return;
        }
        output_ = std::make_unique<ToneKeyingOutput>(*tone_);
        const std::string priority = raiseSoundThreads();
        std::fprintf(stderr, "telvane: keying server: %s\n", priority.c_str());
        // The outcome comes back as text, and the word "refused" in it is what marks a failure.
        realTime = priority.find("refused") == std::string::npos;
        outputName = QStringLiteral("トーン");
    }
    // Replaced only after stop has ended the old session, whose log callback goes through this
    // member.
    log_ = std::make_unique<keying::LogLimiter>([](const std::string& line) {
        std::fprintf(stderr, "telvane: keying server: %s\n", line.c_str());
    });
    keying::SessionOptions options;
    options.onSenderStart = [] { return raiseSenderPriority(); };
    // A radio's own keyer is not the window's key; the tone and the serial
    // keyer are.
    if (setting.output != "radio")
        options.arbiter = &arbiter_;
    session_ = std::make_unique<keying::KeyingSession>(
        *output_, tables_.tables(), options, [this](const std::string& line) { (*log_)(line); });
    server_ = std::make_unique<UdpKeyingServer>(*session_);
    if (!server_->start(setting.address, setting.port, why)) {
        // The session and the output already exist at this point, and isRunning would report true
        // if they were left.
        stop();
        status_ = QStringLiteral("開始できません: %1").arg(QString::fromStdString(why));
        return;
    }
    // The port is asked of the server, not copied from the setting, so the text shows the one it
    // reports.
    status_ = QStringLiteral("%1で送信中: %2 ポート %3")
                  .arg(outputName, QString::fromStdString(setting.address))
                  .arg(server_->port());
    if (!realTime)
        status_ += QStringLiteral("（システムがリアルタイム優先度を許さないため、負荷が高いと"
                                  "符号の長さが乱れることがあります）");
}

} // namespace telvane
