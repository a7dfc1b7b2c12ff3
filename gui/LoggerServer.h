#pragma once
// The keying server for logging programs as the main window runs it: started
// at the program's start when the keyer options ask for it, started afresh when
// they change, ended with the program. It keys the window's tone, the serial
// keyer or a radio through Hamlib, as the options say.

#include "core/keying/KeyingSession.h"
#include "core/keying/KeyingTableSet.h"
#include "core/keying/LogLimiter.h"

#include <QString>

#include <memory>

namespace telvane {
class KeyerLibrary;
class ToneOutput;
class UdpKeyingServer;
struct KeyServerSetting;

class LoggerServer {
public:
    // The arbiter is shared with the main window, whose tone and keyer the
    // server keys.
    LoggerServer(telvane::KeyerLibrary& keyer, telvane::keying::KeyArbiter& arbiter);
    ~LoggerServer();
    LoggerServer(const LoggerServer&) = delete;
    LoggerServer& operator=(const LoggerServer&) = delete;

    // The tone the server keys; none: no tone output.
    void setToneOutput(telvane::ToneOutput* tone) { tone_ = tone; }
    // Runs the server as the setting says (stops it when it is off); the state
    // for the options, also when it could not start.
    void apply(const telvane::KeyServerSetting& setting);
    void stop();
    bool isRunning() const { return session_ != nullptr; }
    // What runs ("トーンで送信中: 127.0.0.1:6789") or why it does not.
    const QString& status() const { return status_; }
    // The port the server listens on, once running.
    int port() const;

    // The text for the options of an address others can reach.
    static QString exposureWarning(const std::string& address);

private:
    bool loadTables();

    telvane::KeyerLibrary& keyer_;
    telvane::keying::KeyArbiter& arbiter_;
    telvane::ToneOutput* tone_ = nullptr;
    telvane::keying::KeyingTableSet tables_;
    std::unique_ptr<telvane::keying::KeyingOutput> output_;
    std::unique_ptr<telvane::keying::LogLimiter> log_;
    std::unique_ptr<telvane::keying::KeyingSession> session_;
    std::unique_ptr<telvane::UdpKeyingServer> server_;
    QString status_;
};

} // namespace telvane
