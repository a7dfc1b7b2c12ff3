#pragma once
// The key of a playback whose waits may return late. The end of each key-down
// is kept by a thread of its own: a handler that runs long during the wait (the
// receiver taking a buffer, a box with its own event loop) delays only the
// return of the wait, never the key going up, so an element keeps its length
// and a transmitter is never held keyed by an open window. The key is reached
// by one thread at a time.

#include "core/playback/MorsePlayer.h"
#include "core/seams/Wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace telvane {

class HeldKey : public Key {
public:
    explicit HeldKey(Key& key);
    ~HeldKey() override;
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

    void down() override;
    void up() override;
    // The wait, with the key put up at the end of a key-down wait at the latest.
    WaitFunction guarded(const WaitFunction& wait);

private:
    using Clock = std::chrono::steady_clock;

    void upLocked();
    void keepTime();

    Key& key_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool down_ = false;
    bool ending_ = false;
    std::optional<Clock::time_point> upAt_;
    std::thread timer_; // last: it starts once the rest is set up
};

} // namespace telvane
