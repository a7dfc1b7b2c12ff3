/*
 * Drives DTR and RTS through the terminal ioctls on a descriptor that the caller opens and closes.
 * Attaching checks the device and prepares it for hang-up on close; setting and releasing then
 * change only the lines named in the mask.
 */
#include "keyer/ModemLines.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace telvane::keyer {

// The masks go to the ioctls unconverted, so they must equal the system's bits.
static_assert(kLineDtr == TIOCM_DTR && kLineRts == TIOCM_RTS);

bool SerialModemLines::attach(int fd, std::string& why) {
    if (!::isatty(fd)) {
        why = "not a terminal device";
        return false;
    }
    // Some terminals, such as pseudo-terminals, have no modem lines; a failing query rejects them.
    if (get(fd) < 0) {
        why = std::string("no modem control lines (") + std::strerror(errno) + ")";
        return false;
    }
    // Should the process be killed outright, the kernel then drops the lines
    // when it closes the port.
    termios settings{};
    // Settings are written only when the flag is missing, and a failure here does not fail the
    // attach.
    if (::tcgetattr(fd, &settings) == 0 && !(settings.c_cflag & HUPCL)) {
        settings.c_cflag |= HUPCL;
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    return true;
}

bool SerialModemLines::set(int fd, unsigned lines, bool asserted) {
    int bits = static_cast<int>(lines);
    return ::ioctl(fd, asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

void SerialModemLines::releaseFromSignal(int fd, unsigned lines) noexcept {
    int bits = static_cast<int>(lines);
    ::ioctl(fd, TIOCMBIC, &bits);
}

int SerialModemLines::get(int fd) {
    int bits = 0;
    // 0 is a valid answer, meaning no line is asserted, so failure needs the separate value -1.
    return ::ioctl(fd, TIOCMGET, &bits) == 0 ? bits : -1;
}

} // namespace telvane::keyer
