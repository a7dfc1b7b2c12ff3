#pragma once
// Lets each recorded modal box run an event loop of its own while it is open,
// as a real one does: the wave-input notices, timers and queued calls that
// wait are handled inside the box, so re-entry through a box can be tested.

#include "tests/support/MessageRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <utility>

namespace telvane::test {

// Each box stays open until `answered` returns true (asked every few
// milliseconds; after five seconds the box is answered anyway) or the
// application quits. `act` runs once in the loop of the first box: what the
// user does while it shows.
inline void runBoxesWithEventLoop(MessageRecorder& recorder, std::function<bool()> answered,
                                  std::function<void()> act = {}) {
    recorder.whileOpen = [&recorder, answered = std::move(answered),
                          act = std::move(act)]() mutable {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(2);
        const QDeadlineTimer deadline(5000);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (act) {
                std::function<void()> once = std::exchange(act, nullptr);
                once();
            }
            if (!answered || answered() || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec();
    };
}

} // namespace telvane::test
