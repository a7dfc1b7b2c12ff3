#pragma once
// A playback's tone keyed ahead of its time. The playback's loop runs as it
// does live (key down, wait, key up, ...), but on the clock of a plan: each wait
// moves the plan on by its length, and each key edge goes to the tone output
// with the plan's time (ToneOutput::keyAt). A wait returns once the real clock
// is within `lead` of the plan, so every edge reaches the output that far ahead
// of its time, and a wait that returns late (a busy main thread, a box with its
// own event loop) moves no edge: the next wait is only shorter. A key-down's
// up is handed over with it, before its wait, so a wait that does not return
// (a box open for a minute) never holds the tone. An abort takes back what was
// handed over for after now and puts the key up at once.
//
// For an output that renders ahead (keysAhead); the caller prepares it first.

#include "core/seams/Wait.h"
#include "core/sound/ToneOutput.h"

#include <chrono>
#include <functional>

namespace telvane {

// Far enough ahead that a main thread waking a few hundred milliseconds late
// still hands every edge over before its sample is rendered.
inline constexpr std::chrono::milliseconds kPlanLead{300};

class PlannedTone : public ToneOutput {
public:
    using Now = std::function<Clock::time_point()>;

    // The plan starts at `start`; `wait` is the real wait (it may end early on a
    // stop); `now` reads the clock the output keys by. The output keeps the
    // depth given (ToneOutput::setDepth): Planned for a text sounded whole,
    // Live where each piece should sound as soon as it comes (typed letters).
    PlannedTone(ToneOutput& output, Clock::time_point start, WaitFunction wait,
                Depth depth = Depth::Planned, std::chrono::milliseconds lead = kPlanLead,
                Now now = Clock::now);

    // The edges, at the plan's time.
    bool prepare() override { return output_.prepare(); }
    void keyDown() override;
    void keyUp() override;
    void cutOff() override { output_.cutOff(); }
    int stalls() const override { return output_.stalls(); }
    bool lost() const override { return output_.lost(); }

    // The playback's waits: the plan moves on by each.
    WaitFunction waits();
    // Waits until what was handed over has sounded: the plan's time and the
    // output's delay.
    void finish();
    // The key up now; the edges handed over for later are dropped.
    void abort();

    Clock::time_point planned() const { return at_; }

private:
    void waitUntil(Clock::time_point when);

    ToneOutput& output_;
    Clock::time_point at_;
    WaitFunction wait_;
    std::chrono::milliseconds lead_;
    Now now_;
    bool down_ = false;
};

} // namespace telvane
