#pragma once
// A modem line layer for ports that carry no lines (pseudo-terminals): accepts
// any terminal device and notes each change of DTR and RTS with the time of a
// clock the test chooses. And a pseudo-terminal to stand for the port.

#include "keyer/ModemLines.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace telvane::test {

// Its slave side stands for the serial port; empty when none could be made.
class PseudoTerminal {
public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slave_ = ::ptsname(master_);
    }
    ~PseudoTerminal() {
        if (master_ >= 0)
            ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const std::string& slave() const { return slave_; }

private:
    int master_;
    std::string slave_;
};

struct LineChange {
    long long time_ms;
    std::string line; // "DTR" or "RTS"
    bool asserted;
    bool operator==(const LineChange&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LineChange& c) {
    return out << c.time_ms << " " << c.line << (c.asserted ? " up" : " down");
}

class RecordingLines : public keyer::ModemLines {
public:
    using Clock = std::function<long long()>;
    explicit RecordingLines(Clock clock = steadyMilliseconds) : clock_(std::move(clock)) {}

    bool attach(int fd, std::string& why) override {
        if (::isatty(fd))
            return true;
        why = "not a terminal device";
        return false;
    }
    bool set(int, unsigned lines, bool asserted) override {
        std::lock_guard lock(mutex_);
        ++setCalls_;
        const long long now = clock_();
        for (auto [mask, name] :
             {std::pair{keyer::kLineDtr, "DTR"}, std::pair{keyer::kLineRts, "RTS"}}) {
            if (!(lines & mask))
                continue;
            if (((state_ & mask) != 0) != asserted)
                changes_.push_back({now, name, asserted});
            state_ = asserted ? state_ | mask : state_ & ~mask;
        }
        return true;
    }
    void releaseFromSignal(int, unsigned lines) noexcept override {
        if (signalFd_ >= 0 && (state_ & lines)) {
            const char text[] = "signal release\n";
            [[maybe_unused]] auto written = ::write(signalFd_, text, sizeof text - 1);
        }
        state_ &= ~lines;
    }

    // Every call of set, whether it changed a line or not.
    int setCalls() const {
        std::lock_guard lock(mutex_);
        return setCalls_;
    }
    std::vector<LineChange> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    bool asserted(unsigned mask) const {
        std::lock_guard lock(mutex_);
        return (state_ & mask) != 0;
    }
    // Where a release from a signal handler is written.
    void setSignalFd(int fd) { signalFd_ = fd; }

    static long long steadyMilliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    Clock clock_;
    mutable std::mutex mutex_;
    unsigned state_ = 0;
    std::vector<LineChange> changes_;
    int setCalls_ = 0;
    int signalFd_ = -1;
};

} // namespace telvane::test
