/*
 * Sends each timed wait through one replaceable function; installing an empty one puts back the
 * real sleep, and the previous function is returned so that a caller can restore it.
 */
#include "Wait.h"

#include <chrono>
#include <thread>
#include <utility>

namespace telvane {
namespace {

void sleepFor(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

WaitFunction& currentWait() {
    static WaitFunction wait = sleepFor;
    return wait;
}

} // namespace

void waitMilliseconds(int milliseconds) {
    currentWait()(milliseconds);
}

WaitFunction setWaitFunction(WaitFunction wait) {
    if (!wait)
        wait = sleepFor;
    return std::exchange(currentWait(), std::move(wait));
}

} // namespace telvane
