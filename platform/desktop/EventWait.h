#pragma once
// The waits of a playback on the main thread, which handle events while they
// wait: the windows stay painted, the sound input's buffers are taken in time,
// and a close of the main window or a termination request is seen at once.
// A wait returns at its end or as soon as the stop request holds.

#include "core/seams/Wait.h"

namespace telvane {

enum class WaitEvents {
    None,        // no events: only the stop request is seen (while a key is down)
    All,         // everything, user input included
    NoUserInput, // user input stays queued for later (real-time mode)
};

// The stop request is asked at least every 10 ms.
void waitHandlingEvents(int milliseconds, WaitEvents events, const StopRequest& stopped);

} // namespace telvane
