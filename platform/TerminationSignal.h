#pragma once

#include <functional>

namespace telvane {

// A termination request (SIGTERM, SIGINT) ends the program as closing its main
// window does: `close` runs on the main thread, inside whatever event loop
// runs then, a modal box's included. A second request ends the process at once.
void closeOnTerminationSignal(std::function<void()> close);

} // namespace telvane
