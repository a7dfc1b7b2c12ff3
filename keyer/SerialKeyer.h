#pragma once
// The serial port behind the keyer library's three calls. The port is opened
// once and kept open for the life of the process, because every open of a
// serial device raises DTR and RTS for a moment, which would key the
// transmitter; its lines are cleared at once after that first open. The
// library file that holds this state is never unloaded (-z nodelete), so the
// open port outlives every unload of the entry points.
//
// A key line is never left asserted: a close and an unload of the entry points
// release it, an exit handler and the fatal signals release every line of the
// port, and should the process die anyway the kernel drops the lines when it
// closes the port (the hang-up on close is set).

#include "keyer/KeyportApi.h"

#include <cstdint>

namespace telvane::keyer {

class ModemLines;

// Reads [Keyer] of TLV.INI in the current folder when the file has changed and
// opens the port when it is not open yet, another one is configured or the
// open one is gone. 0 when the port is ready; otherwise the reason goes to the
// standard error and the result is non-zero.
TELVANE_KEYPORT_API std::int32_t openPort();
// The reason of the latest failed open: the port and the system's message.
// Empty after an open that succeeded.
TELVANE_KEYPORT_API const char* openFailure();
// While the port is open: asserts the key line, and first the PTT line with its
// lead time when it is configured and not already up. A close does not end
// this: in real-time mode a nested run's close comes between the outer run's
// open and its first key down.
TELVANE_KEYPORT_API void keyDown();
// Releases the key line; a PTT line follows after its tail time.
TELVANE_KEYPORT_API void releaseKey();

// Tests: drives the lines through another layer (none: the serial ioctls).
// Releases and closes the port first, so the next open starts afresh.
TELVANE_KEYPORT_API void useModemLines(ModemLines* lines);

} // namespace telvane::keyer
