#pragma once
// Every timed wait of the program (the playback's pauses and tone lengths) goes
// through waitMilliseconds, so tests run playback on a virtual clock.

#include <functional>

namespace telvane {

using WaitFunction = std::function<void(int milliseconds)>;

// Blocks the calling thread; a wait of 0 or less returns at once.
void waitMilliseconds(int milliseconds);
// Installs a wait and returns the previous one; an empty one restores sleeping.
WaitFunction setWaitFunction(WaitFunction wait);

} // namespace telvane
