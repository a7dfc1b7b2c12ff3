#include "platform/desktop/EventWait.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace telvane {

void waitHandlingEvents(int milliseconds, WaitEvents events, const StopRequest& stopped) {
    using Clock = std::chrono::steady_clock;
    if (milliseconds <= 0 || (stopped && stopped()))
        return;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    if (events == WaitEvents::None) {
        // A handler run now would lengthen the tone; only a stop may end it early.
        for (Clock::time_point now = Clock::now(); now < end && !(stopped && stopped());
             now = Clock::now())
            std::this_thread::sleep_for(
                std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
        return;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(milliseconds);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((stopped && stopped()) || Clock::now() >= end)
            loop.quit();
    });
    poll.start();
    loop.exec(events == WaitEvents::All ? QEventLoop::AllEvents
                                        : QEventLoop::ExcludeUserInputEvents);
}

} // namespace telvane
