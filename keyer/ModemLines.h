#pragma once
// The modem control lines of an open serial port: the one place where the
// keyer touches them, so tests can watch a port that carries no lines (a
// pseudo-terminal) through a recording stand-in.

#include "keyer/KeyportApi.h"

#include <string>

namespace telvane::keyer {

// Bit masks as the serial ioctls take them.
inline constexpr unsigned kLineDtr = 0x002; // TIOCM_DTR
inline constexpr unsigned kLineRts = 0x004; // TIOCM_RTS

class TELVANE_KEYPORT_API ModemLines {
public:
    virtual ~ModemLines() = default;
    // Right after the device is opened: false, with the reason, when it is no
    // serial port with modem lines.
    virtual bool attach(int fd, std::string& why) = 0;
    // Asserts or releases the given lines; false when the device refused.
    virtual bool set(int fd, unsigned lines, bool asserted) = 0;
    // Releases the lines from a signal handler: async-signal-safe calls only.
    virtual void releaseFromSignal(int fd, unsigned lines) noexcept = 0;
};

// The serial ioctls: TIOCMGET proves the lines exist, TIOCMBIS and TIOCMBIC
// assert and release them. Attaching also sets the hang-up on close.
class TELVANE_KEYPORT_API SerialModemLines final : public ModemLines {
public:
    bool attach(int fd, std::string& why) override;
    bool set(int fd, unsigned lines, bool asserted) override;
    void releaseFromSignal(int fd, unsigned lines) noexcept override;
    // The asserted lines as the device reports them; -1 when it cannot.
    static int get(int fd);
};

} // namespace telvane::keyer
