#include "Wait.h"

#include <chrono>
#include <thread>
#include <utility>

namespace telvane {
namespace {

void Sleep(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

WaitFunction& CurrentWait() {
    static WaitFunction wait = Sleep;
    return wait;
}

} // namespace

void WaitMilliseconds(int milliseconds) {
    CurrentWait()(milliseconds);
}

WaitFunction SetWaitFunction(WaitFunction wait) {
    if (!wait)
        wait = Sleep;
    return std::exchange(CurrentWait(), std::move(wait));
}

} // namespace telvane
