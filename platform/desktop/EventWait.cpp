#include "platform/desktop/EventWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>
#include <vector>

namespace telvane {

void waitHandlingEvents(int milliseconds, const StopRequest& stopped) {
    using Clock = std::chrono::steady_clock;
    if (milliseconds <= 0 || (stopped && stopped()))
        return;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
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
    loop.exec(QEventLoop::AllEvents);
}

namespace {

// Takes the user's input where it first arrives: keys and clicks reach the
// window before its widgets; a text from an input method goes to the widget.
class InputHold : public QObject {
public:
    int depth = 0;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        // A box opened meanwhile takes its answer at once: only it can get
        // input then, and it waits for it.
        if (QGuiApplication::modalWindow())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (!receiver->isWindowType())
                return false;
            break;
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        held_.emplace_back(receiver, event->clone());
        return true;
    }

    // Posted, they come back through this filter if another hold has begun by
    // the time they are handled, and are held again in their order.
    void release() {
        for (auto& [receiver, event] : std::exchange(held_, {}))
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

InputHold& inputHold() {
    static InputHold* hold = new InputHold; // lives as long as the process
    return *hold;
}

} // namespace

HeldUserInput::HeldUserInput() {
    if (inputHold().depth++ == 0)
        QCoreApplication::instance()->installEventFilter(&inputHold());
}

HeldUserInput::~HeldUserInput() {
    if (--inputHold().depth > 0)
        return;
    QCoreApplication::instance()->removeEventFilter(&inputHold());
    inputHold().release();
}

} // namespace telvane
