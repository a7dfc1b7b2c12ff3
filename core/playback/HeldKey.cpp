#include "core/playback/HeldKey.h"

#include <algorithm>

namespace telvane {

HeldKey::HeldKey(Key& key) : key_(key), timer_([this] { keepTime(); }) {}

HeldKey::~HeldKey() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    timer_.join();
}

void HeldKey::down() {
    const std::lock_guard lock(mutex_);
    key_.down();
    down_ = true;
}

void HeldKey::up() {
    const std::lock_guard lock(mutex_);
    upLocked();
}

WaitFunction HeldKey::guarded(const WaitFunction& wait) {
    return [this, wait](int ms) {
        {
            const std::lock_guard lock(mutex_);
            if (down_)
                upAt_ = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
        }
        changed_.notify_all();
        wait(ms);
        const std::lock_guard lock(mutex_);
        upAt_.reset();
    };
}

void HeldKey::upLocked() {
    upAt_.reset();
    if (down_)
        key_.up();
    down_ = false;
}

void HeldKey::keepTime() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (!upAt_) {
            changed_.wait(lock);
        } else if (Clock::now() >= *upAt_) {
            upLocked();
        } else {
            const Clock::time_point at = *upAt_;
            changed_.wait_until(lock, at);
        }
    }
}

} // namespace telvane
