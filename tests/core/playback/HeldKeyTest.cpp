#include "core/playback/HeldKey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace telvane;

namespace {

struct NotedKey : Key {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    void down() override { note("down"); }
    void up() override { note("up"); }
    void note(const char* event) {
        {
            const std::lock_guard lock(mutex);
            events.emplace_back(event);
        }
        changed.notify_all();
    }
    std::vector<std::string> seen() {
        const std::lock_guard lock(mutex);
        return events;
    }
};

// A key-down wait that does not return (a box with its own event loop) still
// has the key put up at its time: the wait below returns only once it saw the
// key go up, or gives up after ten seconds.
TEST(HeldKey, TheKeyGoesUpAtTheEndOfAKeyDownWaitThatReturnsLate) {
    NotedKey noted;
    bool upSeenDuringTheWait = false;
    {
        HeldKey key(noted);
        const WaitFunction stuck = [&](int) {
            std::unique_lock lock(noted.mutex);
            upSeenDuringTheWait = noted.changed.wait_for(lock, std::chrono::seconds(10),
                                                         [&] { return noted.events.size() == 2; });
        };
        key.down();
        key.guarded(stuck)(20);
        key.up(); // already up: no second edge
    }
    EXPECT_TRUE(upSeenDuringTheWait);
    EXPECT_EQ(noted.seen(), (std::vector<std::string>{"down", "up"}));
}

// Waits while the key is up hold nothing; the key's edges pass through as they
// come, one up for each down.
TEST(HeldKey, EdgesPassThroughAndAnUpWithoutADownIsNone) {
    NotedKey noted;
    {
        HeldKey key(noted);
        std::vector<int> waited;
        const WaitFunction wait = [&](int ms) { waited.push_back(ms); };
        key.up();
        key.guarded(wait)(5);
        key.down();
        key.guarded(wait)(0);
        key.up();
        key.up();
        key.down();
        EXPECT_EQ(waited, (std::vector<int>{5, 0}));
    }
    // A key left down at the end stays as its user left it.
    EXPECT_EQ(noted.seen(), (std::vector<std::string>{"down", "up", "down"}));
}

} // namespace
