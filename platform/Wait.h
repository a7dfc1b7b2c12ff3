#pragma once
// The timed waits of a playback (its pauses and tone lengths) go through a
// WaitFunction, so tests run playback on a virtual clock.

#include <functional>

namespace telvane {

using WaitFunction = std::function<void(int milliseconds)>;

// Blocks the calling thread; a wait of 0 or less returns at once.
void waitMilliseconds(int milliseconds);

} // namespace telvane
