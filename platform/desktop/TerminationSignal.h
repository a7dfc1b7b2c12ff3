#pragma once

#include <functional>

namespace telvane {

// A termination request (SIGTERM, SIGINT) ends the program as closing its main
// window does: `close` runs on the main thread, inside whatever event loop
// runs then, a modal box's included. A second request ends the process at once.
void closeOnTerminationSignal(std::function<void()> close);

// True from the first termination request on. Safe to ask at any time, also
// before the request has reached the event loop: a playback asks it between
// its waits, so it stops even where no events are handled.
bool terminationRequested();
// Tests: as if no request had come yet.
void forgetTerminationRequest();

} // namespace telvane
