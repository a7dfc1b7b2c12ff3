/*
 * Runs a UDP keying server in the foreground until it is told to end. The arguments are settled
 * first, then the tables are loaded, the termination signals blocked and the chosen output opened;
 * the session and the server come last, because each is built on what precedes it. The server is
 * given the session, and the session the output and the tables. Once they run, run() only waits
 * for a signal or for the session's exit request, then stops both. A wrong argument ends with the
 * usage text, a later failure with a log line and kExitFailure.
 */
#include "cli/KeydCommand.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "core/keying/KeyingSession.h"
#include "core/keying/KeyingTableSet.h"
#include "core/keying/LogLimiter.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/keying/HamlibOutput.h"
#include "platform/keying/KeyingOutputs.h"
#include "platform/keying/SenderPriority.h"
#include "platform/keying/UdpKeyingServer.h"
#include "platform/usbkeyer/KeyerLibrary.h"

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sys/time.h>

namespace telvane {

const char KeydCommand::kUsage[] =
    "  keyd [--port N] [--listen ADDR] [--output tone|serial|radio] [--speed WPM]\n"
    "       [--table FILE] [--switch FILE] [--rig-model N] [--rig-port PORT]\n"
    "       [--rig-speed BAUD]\n"
    "                                   a keying server for logging programs (the\n"
    "                                   cwdaemon protocol, UDP port 6789): sends their\n"
    "                                   texts through the tone, the serial keyer of\n"
    "                                   TLV.INI or a radio's keyer through Hamlib\n"
    "                                   (--rig-model 2 and --rig-port HOST:PORT: a\n"
    "                                   rigctld). It listens on 127.0.0.1 only, unless\n"
    "                                   --listen names another address: then anyone who\n"
    "                                   reaches the port can key the transmitter. One\n"
    "                                   line a message on standard error; ends on\n"
    "                                   SIGTERM, SIGINT or ESC 5 with the key up and\n"
    "                                   the PTT off\n";

namespace {

int keydUsage(const QString& problem) {
    return usageError(problem, KeydCommand::kUsage);
}

// A log line on standard error, with the time it happened.
void logLine(const std::string& line) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // localtime_r fills this local tm, while localtime would share one static result between
    // threads that log at the same time.
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // The division drops to whole milliseconds: 45678 microseconds are printed as .045.
    std::fprintf(stderr, "keyd %02d:%02d:%02d.%03ld %s\n", local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<long>(now.tv_usec / 1000), line.c_str());
    std::fflush(stderr);
}

// Both limits are allowed values. Text that is no whole number, or one too large for an int,
// clears ok and gives nullopt just as a value out of range does.
std::optional<int> intArgument(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int KeydCommand::run(const Arguments& args, CommandContext&) {
    std::string address = kLoopbackAddress;
    int port = kCwDaemonPort;
    QString output = QStringLiteral("tone");
    QString tablePath = shippedTable("ENGLISH.CWD");
    QString switchPath = shippedTable("JAPANESE.CWD");
    keying::SessionOptions options;
    options.exitAllowed = true;
    RadioSettings radio;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args[i + 1] : QString();
        // Takes the option's value and moves i onto it, so that the loop's own ++i reaches the
        // next option: with "--port 7000" at i = 0, i becomes 1 here and 2 for the next round. A
        // missing value gives nullopt, on which the callers return.
        auto number = [&](int low, int high) {
            ++i;
            return hasValue ? intArgument(value, low, high) : std::nullopt;
        };
        if (arg == QLatin1String("--port")) {
            // 0 is accepted: binding UDP port 0 leaves the choice to the system, which is why the
            // line logged after the start asks server.port() instead of repeating this number.
            const auto n = number(0, 65535);
            if (!n)
                return keydUsage(QStringLiteral("--port takes 0 to 65535"));
            port = *n;
        } else if (arg == QLatin1String("--listen")) {
            if (!hasValue)
                return keydUsage(QStringLiteral("--listen needs an address"));
            address = value.toStdString();
            ++i;
        } else if (arg == QLatin1String("--output")) {
            // A missing value is an empty string here and matches none of the three names, so it
            // needs no test of its own.
            if (value != QLatin1String("tone") && value != QLatin1String("serial") &&
                value != QLatin1String("radio"))
                return keydUsage(QStringLiteral("--output takes tone, serial or radio"));
            output = value;
            ++i;
        } else if (arg == QLatin1String("--speed")) {
            const auto n = number(keying::kMinSpeed_wpm, keying::kMaxSpeed_wpm);
            if (!n)
                return keydUsage(QStringLiteral("--speed takes 5 to 60 (WPM)"));
            options.defaults.speed_wpm = *n;
        } else if (arg == QLatin1String("--table") || arg == QLatin1String("--switch")) {
            if (!hasValue)
                return keydUsage(QStringLiteral("--table and --switch need a file"));
            (arg == QLatin1String("--table") ? tablePath : switchPath) = value;
            ++i;
        } else if (arg == QLatin1String("--rig-model")) {
            const auto n = number(1, 99999999);
            if (!n)
                return keydUsage(QStringLiteral("--rig-model takes a Hamlib model number"));
            radio.model = *n;
        } else if (arg == QLatin1String("--rig-port")) {
            if (!hasValue)
                return keydUsage(QStringLiteral("--rig-port needs a device or HOST:PORT"));
            radio.port = value.toStdString();
            ++i;
        } else if (arg == QLatin1String("--rig-speed")) {
            const auto n = number(0, 4000000);
            if (!n)
                return keydUsage(QStringLiteral("--rig-speed takes a serial speed in baud"));
            radio.serialSpeed = *n;
        } else {
            return keydUsage(QStringLiteral("unknown keyd argument %1").arg(arg));
        }
    }

    keying::KeyingTableSet keyingTables;
    if (!keyingTables.load(nativePath(tablePath), nativePath(switchPath))) {
        logLine("cannot read the table " + tablePath.toStdString());
        return kExitFailure;
    }
    // Missing kana are worth a warning only; the server starts without them.
    if (!keyingTables.sendsKana())
        logLine("no kana table (" + switchPath.toStdString() + "): kana are sent as nothing");

    // The termination signals are taken by this thread alone, waiting below;
    // every thread started from here on inherits the block.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGTERM);
    // A blocked signal stays pending until sigtimedwait takes it, so one that arrives during
    // start-up neither kills the process nor gets lost before the wait begins.
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    // The order of these declarations matters: locals are destroyed in reverse, so keyingOutput
    // goes before the tone or the keyer it was built on, and the session and the server, declared
    // further down, go before all of them.
    std::unique_ptr<ToneOutput> tone;
    KeyerLibrary keyer;
    std::unique_ptr<keying::KeyingOutput> keyingOutput;
    std::string why;
    if (output == QLatin1String("tone")) {
        tone = makeToneOutput();
        if (!tone->prepare()) {
            logLine("cannot open the tone: no sound output device");
            return kExitFailure;
        }
        keyingOutput = std::make_unique<ToneKeyingOutput>(*tone);
        logLine(raiseSoundThreads());
    } else if (output == QLatin1String("serial")) {
        keyer.setShippedPath(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/" TELVANE_KEYER_FROM_BIN "/libusbif4cw.so"));
        auto serial = std::make_unique<SerialKeyingOutput>(keyer);
        if (!serial->open(why)) {
            logLine("cannot open the serial keyer: " + why);
            return kExitFailure;
        }
        keyingOutput = std::move(serial);
    } else {
        // The parsing let only three names through, so what is neither tone nor serial is the
        // radio.
        auto rig = std::make_unique<HamlibOutput>(radio);
        if (!rig->open(why)) {
            logLine(why);
            return kExitFailure;
        }
        keyingOutput = std::move(rig);
    }

    // The session's callback holds log by reference, so log must be declared before the session to
    // outlive it.
    keying::LogLimiter log(logLine);
    options.onSenderStart = raiseSenderPriority;
    keying::KeyingSession session(*keyingOutput, keyingTables.tables(), options,
                                  [&log](const std::string& line) { log(line); });
    UdpKeyingServer server(session);
    // The session already exists when the start fails, so it is stopped before the return.
    if (!server.start(address, port, why)) {
        session.stop();
        logLine(why);
        return kExitFailure;
    }
    logLine("listening on " + address + " port " + std::to_string(server.port()) + ", output " +
            keyingOutput->name() + ", " + std::to_string(options.defaults.speed_wpm) + " WPM");
    if (!UdpKeyingServer::isLoopback(address))
        logLine("warning: listening on " + address +
                ": anyone who reaches this port can key the transmitter");

    for (;;) {
        // 200 * 1000 * 1000 nanoseconds are 200 ms. An exit request raises no signal, so the wait
        // has to time out for exitRequested() to be looked at; a request is noticed at most about
        // that much later.
        timespec tick{0, 200 * 1000 * 1000};
        const int got = ::sigtimedwait(&termination, nullptr, &tick);
        // A timeout returns -1, which is neither signal, and falls through to the exit check.
        if (got == SIGINT || got == SIGTERM) {
            logLine(got == SIGINT ? "SIGINT: key up, PTT off, ending"
                                  : "SIGTERM: key up, PTT off, ending");
            break;
        }
        if (session.exitRequested()) {
            logLine("ESC 5: key up, PTT off, ending");
            break;
        }
    }
    session.stop();
    server.stop();
    // tone is null unless the tone output was chosen.
    if (tone)
        tone->cutOff();
    return kExitSuccess;
}

} // namespace telvane
