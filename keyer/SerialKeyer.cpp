#include "keyer/SerialKeyer.h"

#include "core/settings/IniFile.h"
#include "keyer/KeyerSettings.h"
#include "keyer/ModemLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace telvane::keyer {
namespace {

using Clock = std::chrono::steady_clock;

unsigned mask(ModemLine line) {
    switch (line) {
    case ModemLine::Dtr:
        return kLineDtr;
    case ModemLine::Rts:
        return kLineRts;
    case ModemLine::None:
        break;
    }
    return 0;
}

// What the signal handler and the exit handler read without a lock.
std::atomic<int> signalFd{-1};
std::atomic<ModemLines*> signalLayer{nullptr};
static_assert(std::atomic<int>::is_always_lock_free &&
              std::atomic<ModemLines*>::is_always_lock_free);

struct PortState {
    std::mutex mutex;
    std::condition_variable pttWake;
    SerialModemLines serialLines;
    ModemLines* lines = &serialLines;

    std::string settingsStamp; // identity and time of the TLV.INI last read
    KeyerSettings settings;
    std::string openPath;
    int fd = -1;

    bool keyDown = false; // the key line is asserted
    bool pttUp = false;
    std::optional<Clock::time_point> pttReleaseAt;
    bool pttWorkerRunning = false;
    bool guardsInstalled = false;
    std::string openFailure; // of the latest open
};

// Never destroyed: the exit handler, the signal handlers and the PTT worker may
// still reach it while static objects are being torn down.
PortState& portState() {
    static PortState* state = new PortState;
    return *state;
}

void report(const std::string& text) {
    std::fprintf(stderr, "usbif4cw: %s\n", text.c_str());
}

// --- Release paths that run without the lock -------------------------------

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT,
                                 SIGBUS, SIGFPE, SIGSEGV, SIGTERM};
struct sigaction previousActions[NSIG];

void releaseAllLines() noexcept {
    const int fd = signalFd.load();
    ModemLines* layer = signalLayer.load();
    if (fd >= 0 && layer)
        layer->releaseFromSignal(fd, kLineDtr | kLineRts);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    releaseAllLines();
    errno = savedErrno;
    const struct sigaction& previous = previousActions[signal];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler == SIG_DFL) {
        // Blocked while this handler runs: the default action follows its return.
        ::sigaction(signal, &previous, nullptr);
        ::raise(signal);
        return;
    }
    previous.sa_handler(signal);
}

void onExit() {
    releaseAllLines();
}

void installGuards(PortState& state) {
    if (state.guardsInstalled)
        return;
    state.guardsInstalled = true;
    std::atexit(onExit);
    for (int signal : kFatalSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0)
            continue;
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            continue; // an ignored signal ends nothing
        previousActions[signal] = previous;
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// --- Under the lock --------------------------------------------------------

void setLines(PortState& state, unsigned lines, bool asserted) {
    if (state.fd >= 0 && lines != 0 && !state.lines->set(state.fd, lines, asserted))
        report(state.openPath + ": cannot " + (asserted ? "assert" : "release") +
               " the line: " + std::strerror(errno));
}

void releaseAll(PortState& state) {
    setLines(state, kLineDtr | kLineRts, false);
    state.keyDown = false;
    state.pttUp = false;
    state.pttReleaseAt.reset();
}

void closePort(PortState& state) {
    if (state.fd < 0)
        return;
    releaseAll(state);
    signalFd.store(-1);
    ::close(state.fd);
    state.fd = -1;
    state.openPath.clear();
}

std::string settingsPath() {
    char folder[4096];
    if (!::getcwd(folder, sizeof folder))
        return "TLV.INI";
    return std::string(folder) + "/TLV.INI";
}

// Reads the settings when TLV.INI is another file or has changed since the last read.
void refreshSettings(PortState& state) {
    const std::string path = settingsPath();
    struct stat info {};
    std::string stamp = path;
    // Appended part by part: GCC 12 at -O3 (the Release build) takes ":" + std::string&&
    // for an overlapping copy (-Wrestrict) and fails the build.
    if (::stat(path.c_str(), &info) == 0)
        for (const std::string& part :
             {std::to_string(info.st_dev), std::to_string(info.st_ino),
              std::to_string(info.st_size), std::to_string(info.st_mtim.tv_sec),
              std::to_string(info.st_mtim.tv_nsec)}) {
            stamp += ':';
            stamp += part;
        }
    if (stamp == state.settingsStamp)
        return;
    state.settingsStamp = stamp;
    const KeyerSettings settings = readKeyerSettings(IniFile(path));
    const bool sameLines =
        settings.keyLine == state.settings.keyLine && settings.pttLine == state.settings.pttLine;
    // Another port is opened anew; other lines on the same port only need the
    // old ones released, since reopening would raise them again.
    if (state.fd >= 0 && settings.port != state.openPath)
        closePort(state);
    else if (state.fd >= 0 && !sameLines)
        releaseAll(state);
    state.settings = settings;
}

bool openConfiguredPort(PortState& state) {
    const std::string& path = state.settings.port;
    // Only a terminal device is opened read-write and sent line ioctls: a file,
    // a folder or another device named by mistake is refused untouched.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) {
        report(path + ": not a serial port: " +
               (S_ISDIR(info.st_mode)   ? "a folder"
                : S_ISREG(info.st_mode) ? "a regular file"
                                        : "not a character device"));
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && !::isatty(fd)) {
        const int error = errno;
        ::close(fd);
        report(path + ": not a serial port: " + std::strerror(error));
        return false;
    }
    if (fd < 0) {
        const int error = errno;
        std::string text = path + ": " + std::strerror(error);
        if (error == EACCES)
            text += " (the user needs the right to open the port, on Debian the group dialout)";
        report(text);
        state.openFailure = text;
        return false;
    }
    // The open has just raised DTR and RTS: clear them before anything else.
    state.lines->set(fd, kLineDtr | kLineRts, false);
    std::string why;
    if (!state.lines->attach(fd, why)) {
        report(path + ": not a serial port: " + why);
        state.openFailure = path + ": not a serial port: " + why;
        ::close(fd);
        return false;
    }
    state.fd = fd;
    state.openPath = path;
    signalLayer.store(state.lines);
    signalFd.store(fd);
    installGuards(state);
    return true;
}

// Drops the PTT line once its tail has passed without a new key down.
void pttWorker() {
    PortState& state = portState();
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (!state.pttReleaseAt) {
            state.pttWake.wait(lock);
            continue;
        }
        const Clock::time_point deadline = *state.pttReleaseAt;
        if (state.pttWake.wait_until(lock, deadline) == std::cv_status::timeout &&
            state.pttReleaseAt == deadline) {
            state.pttReleaseAt.reset();
            if (state.pttUp && !state.keyDown) {
                setLines(state, mask(state.settings.pttLine), false);
                state.pttUp = false;
            }
        }
    }
}

void schedulePttRelease(PortState& state) {
    if (!state.pttUp)
        return;
    if (state.settings.pttTail_ms == 0) {
        setLines(state, mask(state.settings.pttLine), false);
        state.pttUp = false;
        return;
    }
    state.pttReleaseAt = Clock::now() + std::chrono::milliseconds(state.settings.pttTail_ms);
    if (!state.pttWorkerRunning) {
        state.pttWorkerRunning = true;
        std::thread(pttWorker).detach();
    }
    state.pttWake.notify_all();
}

} // namespace

std::int32_t openPort() {
    PortState& state = portState();
    std::lock_guard lock(state.mutex);
    state.openFailure.clear();
    refreshSettings(state);
    if (state.fd >= 0) {
        std::string why;
        if (state.lines->attach(state.fd, why))
            return 0;
        report(state.openPath + ": the port is gone: " + why); // a USB adapter pulled out
        closePort(state);
    }
    return openConfiguredPort(state) ? 0 : 1;
}

const char* openFailure() {
    // The text stays valid until the next open, which comes from the same
    // (main) thread as this call.
    PortState& state = portState();
    std::lock_guard lock(state.mutex);
    return state.openFailure.c_str();
}

void keyDown() {
    PortState& state = portState();
    std::lock_guard lock(state.mutex);
    if (state.fd < 0 || state.keyDown)
        return;
    const unsigned ptt = mask(state.settings.pttLine);
    state.pttReleaseAt.reset();
    if (ptt != 0 && !state.pttUp) {
        setLines(state, ptt, true);
        state.pttUp = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(state.settings.pttLead_ms));
    }
    setLines(state, mask(state.settings.keyLine), true);
    state.keyDown = true;
}

void releaseKey() {
    PortState& state = portState();
    std::lock_guard lock(state.mutex);
    if (state.keyDown) {
        setLines(state, mask(state.settings.keyLine), false);
        state.keyDown = false;
    }
    schedulePttRelease(state);
}

void useModemLines(ModemLines* lines) {
    PortState& state = portState();
    std::lock_guard lock(state.mutex);
    closePort(state);
    state.settingsStamp.clear();
    state.lines = lines ? lines : &state.serialLines;
}

} // namespace telvane::keyer
