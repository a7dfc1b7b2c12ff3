#pragma once
// The hand-over of a wave-input notice: a thread started for one notice whose
// only work is to have a window's method run on the main thread and to wait
// for it; it frees itself when it ends. The window may be released meanwhile,
// so the thread reaches it only through a guarded pointer, read on the main
// thread.

#include "platform/audio/WaveIn.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace telvane {

template <typename Window, void (Window::*Method)()> class OneShotThread : public QThread {
public:
    // For a window's customEvent: starts a thread for a wave-input notice;
    // false for any other event, which the window passes on.
    static bool startFor(Window* window, QEvent* event) {
        if (event->type() != kWaveDataEvent)
            return false;
        launch(window);
        return true;
    }

    static void launch(Window* window) {
        auto* thread = new OneShotThread(QPointer<Window>(window));
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }

protected:
    void run() override {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window = window_] {
                if (window)
                    (window.data()->*Method)();
            },
            Qt::BlockingQueuedConnection);
    }

private:
    explicit OneShotThread(QPointer<Window> window) : window_(std::move(window)) {}
    QPointer<Window> window_;
};

} // namespace telvane
