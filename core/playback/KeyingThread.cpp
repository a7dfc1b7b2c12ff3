#include "core/playback/KeyingThread.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <type_traits>

namespace telvane {

class KeyingThread::Sync {
public:
    Sync() {
        pthread_mutexattr_t mutexAttributes;
        pthread_mutexattr_init(&mutexAttributes);
        // Where the system has no priority inheritance, a plain mutex.
        pthread_mutexattr_setprotocol(&mutexAttributes, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&mutex_, &mutexAttributes);
        pthread_mutexattr_destroy(&mutexAttributes);
        pthread_condattr_t conditionAttributes;
        pthread_condattr_init(&conditionAttributes);
        // The steady clock's.
        pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
        pthread_cond_init(&changed_, &conditionAttributes);
        pthread_condattr_destroy(&conditionAttributes);
    }
    ~Sync() {
        pthread_cond_destroy(&changed_);
        pthread_mutex_destroy(&mutex_);
    }
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }
    void notifyAll() { pthread_cond_broadcast(&changed_); }
    // With the lock held.
    void wait() { pthread_cond_wait(&changed_, &mutex_); }
    void waitUntil(Clock::time_point when) {
        const auto since = when.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        timespec at{};
        at.tv_sec = static_cast<time_t>(seconds.count());
        at.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        pthread_cond_timedwait(&changed_, &mutex_, &at);
    }

private:
    pthread_mutex_t mutex_;
    pthread_cond_t changed_;
};

class KeyingThread::Locked {
public:
    explicit Locked(Sync& sync) : sync_(sync) { sync_.lock(); }
    ~Locked() { sync_.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Sync& sync_;
};

static_assert(std::is_same_v<KeyingThread::Clock, std::chrono::steady_clock>,
              "the condition waits on the steady clock's CLOCK_MONOTONIC");

KeyingThread::KeyingThread(Key& key, std::function<void()> onStart)
    : key_(key), sync_(std::make_unique<Sync>()),
      thread_([this, onStart = std::move(onStart)] { run(onStart); }) {
    // Until it runs at its priority: on a busy machine a thread that has not
    // yet been scheduled would key the first edge late.
    const Locked lock(*sync_);
    while (!started_)
        sync_->wait();
}

KeyingThread::~KeyingThread() {
    {
        const Locked lock(*sync_);
        ending_ = true;
        edges_.clear();
        sync_->notifyAll();
    }
    thread_.join();
}

void KeyingThread::keyAt(bool down, Clock::time_point when) {
    const Locked lock(*sync_);
    if (ending_)
        return;
    const auto place =
        std::upper_bound(edges_.begin(), edges_.end(), when,
                         [](Clock::time_point t, const Edge& e) { return t < e.at; });
    edges_.insert(place, Edge{when, down});
    sync_->notifyAll();
}

void KeyingThread::keyUpFrom(Clock::time_point when) {
    const Locked lock(*sync_);
    const auto from = std::lower_bound(edges_.begin(), edges_.end(), when,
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
    sync_->notifyAll();
}

bool KeyingThread::waitKeyed(Clock::duration timeout) {
    const Clock::time_point until = Clock::now() + timeout;
    const Locked lock(*sync_);
    while (!edges_.empty() && Clock::now() < until)
        sync_->waitUntil(until);
    return edges_.empty();
}

KeyingThread::Clock::duration KeyingThread::behind() const {
    const Locked lock(*sync_);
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
    const Locked lock(*sync_);
    started_ = true;
    sync_->notifyAll();
    while (!ending_) {
        if (edges_.empty()) {
            sync_->wait();
            continue;
        }
        const Clock::time_point due = edges_.front().at + behind_;
        if (Clock::now() < due) {
            // On the absolute time: a wake-up that comes late keys this edge
            // late, and the next one is due when the plan says all the same.
            sync_->waitUntil(due);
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
            sync_->notifyAll();
    }
    keyLocked(false);
}

} // namespace telvane
