#include "core/playback/KeyingThread.h"

#include <algorithm>

namespace telvane {

KeyingThread::KeyingThread(Key& key, std::function<void()> onStart)
    : key_(key), thread_([this, onStart = std::move(onStart)] { run(onStart); }) {}

KeyingThread::~KeyingThread() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        edges_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void KeyingThread::keyAt(bool down, Clock::time_point when) {
    {
        const std::lock_guard lock(mutex_);
        if (ending_)
            return;
        const auto place =
            std::upper_bound(edges_.begin(), edges_.end(), when,
                             [](Clock::time_point t, const Edge& e) { return t < e.at; });
        edges_.insert(place, Edge{when, down});
    }
    changed_.notify_all();
}

void KeyingThread::keyUpFrom(Clock::time_point when) {
    {
        const std::lock_guard lock(mutex_);
        const auto from =
            std::lower_bound(edges_.begin(), edges_.end(), when,
                             [](const Edge& e, Clock::time_point t) { return e.at < t; });
        edges_.erase(from, edges_.end());
        if (when + behind_ <= Clock::now()) {
            // A stop: nothing handed over sounds after it, however late this
            // thread runs.
            edges_.clear();
            keyLocked(false);
        } else {
            edges_.push_back(Edge{when, false});
        }
    }
    changed_.notify_all();
}

bool KeyingThread::waitKeyed(Clock::duration timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return edges_.empty(); });
}

KeyingThread::Clock::duration KeyingThread::behind() const {
    const std::lock_guard lock(mutex_);
    return behind_;
}

void KeyingThread::keyLocked(bool down) {
    if (down == down_)
        return;
    if (down)
        key_.down();
    else
        key_.up();
    down_ = down;
}

void KeyingThread::run(const std::function<void()>& onStart) {
    if (onStart)
        onStart();
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (edges_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const Clock::time_point due = edges_.front().at + behind_;
        if (Clock::now() < due) {
            // On the absolute time: a wake-up that comes late keys this edge
            // late, and the next one is due when the plan says all the same.
            changed_.wait_until(lock, due);
            continue;
        }
        const bool down = edges_.front().down;
        edges_.pop_front();
        const Clock::time_point called = Clock::now();
        const bool wasDown = down_;
        keyLocked(down);
        const Clock::duration took = Clock::now() - called;
        if (down && !wasDown && took > kHeldCall)
            behind_ += took;
        if (edges_.empty())
            changed_.notify_all();
    }
    keyLocked(false);
}

} // namespace telvane
