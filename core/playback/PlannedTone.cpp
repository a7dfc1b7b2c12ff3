#include "core/playback/PlannedTone.h"

#include <algorithm>
#include <utility>

namespace telvane {

PlannedTone::PlannedTone(ToneOutput& output, Clock::time_point start, WaitFunction wait,
                         Depth depth, std::chrono::milliseconds lead, Now now)
    : output_(output), at_(start), wait_(std::move(wait)), lead_(lead), now_(std::move(now)) {
    output_.setDepth(depth);
}

void PlannedTone::keyDown() {
    output_.keyAt(true, at_);
    down_ = true;
}

void PlannedTone::keyUp() {
    if (down_)
        output_.keyAt(false, at_);
    down_ = false;
}

WaitFunction PlannedTone::waits() {
    return [this](int ms) {
        at_ += std::chrono::milliseconds(std::max(ms, 0));
        // The key-down's end goes over before the wait that leads to it.
        keyUp();
        waitUntil(at_ - lead_);
    };
}

void PlannedTone::finish() {
    waitUntil(at_ + output_.soundDelay());
}

void PlannedTone::abort() {
    output_.keyUpFrom(now_());
}

void PlannedTone::waitUntil(Clock::time_point when) {
    // Rounded up: the wait ends at or after its time, never before.
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(when - now_());
    if (due.count() > 0)
        wait_(static_cast<int>(due.count()));
}

} // namespace telvane
