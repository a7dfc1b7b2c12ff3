// libusbif4cw.so: the keying interface's three calls on a serial port's DTR or
// RTS line. The port itself lives in libtelvane-keyport.so, which stays loaded;
// this file may be loaded and freed for every keying run, and its unload
// releases the key like a close.

#include "keyer/SerialKeyer.h"

#include <cstdint>

#define USBIF4CW_EXPORT extern "C" __attribute__((visibility("default")))

// 0 when the port is open and the key armed; the port number is not used.
USBIF4CW_EXPORT std::int32_t usbif4cwOpen(std::int32_t /*port*/) {
    return telvane::keyer::openPort();
}

// Why the latest open failed (the port and the system's message); empty after
// one that succeeded. Optional: a program asks for it only after a failure.
USBIF4CW_EXPORT const char* usbif4cwLastError() {
    return telvane::keyer::openFailure();
}

// Releases the key.
USBIF4CW_EXPORT void usbif4cwClose() {
    telvane::keyer::releaseKey();
}

// Puts the key down after an open; port and data are not used.
USBIF4CW_EXPORT void usbif4cwWriteData(std::int32_t /*port*/, std::int32_t /*data*/) {
    telvane::keyer::keyDown();
}

namespace {
__attribute__((destructor)) void releaseAtUnload() {
    telvane::keyer::releaseKey();
}
} // namespace
