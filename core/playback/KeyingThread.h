#pragma once
// A key keyed by a thread of its own at the absolute times of the edges it is
// handed, some time before they are due: the waits of whoever plans the edges
// (a main thread that handles events, a box with its own event loop) never
// lengthen an element, and a wake-up of this thread that comes late keys that
// one edge late and only shortens the wait for the next. The keying server's
// serial keyer and the main window's keyer are keyed through it.
//
// The key is called on this thread only, except that a stop puts it up at once
// on the thread that asks for it; the calls never overlap. The lock the
// threads share passes its holder this thread's priority: a thread that hands
// over an edge and is then preempted by a busy machine does not hold this one
// back. A key-down call
// that holds the thread (a keyer library that raises its PTT and waits out the
// lead before the key line) moves the rest of the plan on by as long, so every
// element keeps its length.

#include "core/playback/MorsePlayer.h"
#include "core/sound/ToneOutput.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace telvane {

class KeyingThread {
public:
    using Clock = std::chrono::steady_clock;
    // A key-down call that takes longer than this held the key back (a PTT's
    // lead); a shorter one was only slow, and moves nothing.
    static constexpr std::chrono::microseconds kHeldCall{2000};

    // `onStart` runs on the thread before it keys anything (to raise its
    // priority); the constructor returns once it has. The key outlives the
    // thread.
    explicit KeyingThread(Key& key, std::function<void()> onStart = {});
    // Puts the key up and ends the thread; edges not yet due are dropped.
    ~KeyingThread();
    KeyingThread(const KeyingThread&) = delete;
    KeyingThread& operator=(const KeyingThread&) = delete;

    // An edge at its time; one already due is keyed at once. Kept in time order.
    void keyAt(bool down, Clock::time_point when);
    // Drops the edges after `when` and puts the key up there; when that time
    // has come, at once on the calling thread, and nothing handed over is
    // keyed any more.
    void keyUpFrom(Clock::time_point when);
    // Until every edge handed over has been keyed; false when the time ran out.
    bool waitKeyed(Clock::duration timeout);
    // How far the keying runs behind the plan: what key-down calls held.
    Clock::duration behind() const;

private:
    struct Edge {
        Clock::time_point at;
        bool down;
    };
    // A mutex that lends its holder the priority of a thread waiting for it,
    // and a condition on the steady clock.
    class Sync;
    class Locked;

    void run(const std::function<void()>& onStart);
    void keyLocked(bool down);

    Key& key_;
    const std::unique_ptr<Sync> sync_;
    std::deque<Edge> edges_;
    Clock::duration behind_{};
    bool down_ = false;
    bool started_ = false;
    bool ending_ = false;
    std::thread thread_; // last: it starts once the rest is set up
};

// The keying thread as an output a plan keys ahead (PlannedTone): each edge
// with its time; a cut-off puts the key up at once.
class ThreadKeyedOutput : public ToneOutput {
public:
    explicit ThreadKeyedOutput(KeyingThread& thread) : thread_(thread) {}
    bool prepare() override { return true; }
    void keyDown() override { thread_.keyAt(true, Clock::now()); }
    void keyUp() override { thread_.keyAt(false, Clock::now()); }
    bool keysAhead() const override { return true; }
    void keyAt(bool down, Clock::time_point when) override { thread_.keyAt(down, when); }
    void keyUpFrom(Clock::time_point when) override { thread_.keyUpFrom(when); }
    void cutOff() override { thread_.keyUpFrom(Clock::now()); }

private:
    KeyingThread& thread_;
};

} // namespace telvane
