/*
 * Sleeps on the real clock, with the signature a WaitFunction takes.
 */
#include "core/seams/Wait.h"

#include <chrono>
#include <thread>

namespace telvane {

void waitMilliseconds(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace telvane
