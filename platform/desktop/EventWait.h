#pragma once
// The waits of a playback on the main thread, which handle events while they
// wait: the windows stay painted, the sound input's buffers are taken in time,
// and a close of the main window or a termination request is seen at once.
// A wait returns at its end or as soon as the stop request holds.

#include "core/seams/Wait.h"

#include <memory>

namespace telvane {

// The stop request is asked at least every 10 ms.
void waitHandlingEvents(int milliseconds, const StopRequest& stopped);

// While one lives, what the user types or clicks is held back and handled after
// the outermost one ends, in the order it came; everything else, the close of a
// window included, is handled at once, and so is the input of a modal box.
class HeldUserInput {
public:
    HeldUserInput();
    ~HeldUserInput();
    HeldUserInput(const HeldUserInput&) = delete;
    HeldUserInput& operator=(const HeldUserInput&) = delete;
};

} // namespace telvane
