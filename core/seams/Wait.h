#pragma once
// The timed waits of a playback (its pauses and tone lengths) go through a
// WaitFunction, so tests run playback on a virtual clock.

#include <functional>

namespace telvane {

using WaitFunction = std::function<void(int milliseconds)>;

// True once a playback is to end early (the program is closing). A wait that
// sees it returns at once; the playback then puts the key up and ends without
// a further key down or wait.
using StopRequest = std::function<bool()>;

// Blocks the calling thread; a wait of 0 or less returns at once.
void waitMilliseconds(int milliseconds);

} // namespace telvane
