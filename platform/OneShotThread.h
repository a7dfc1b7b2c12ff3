#pragma once
// The hand-over of a wave-input notice: a thread started for one notice whose
// only work is to have a window's method run on the main thread and to wait
// for it; it frees itself when it ends. The window may be released meanwhile,
// so the thread reaches it only through a guarded pointer, read on the main
// thread.

#include "WaveIn.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace telvane {

template <typename Form, void (Form::*Method)()> class OneShotThread : public QThread {
public:
    // For a window's customEvent: starts a thread for a wave-input notice;
    // false for any other event, which the window passes on.
    static bool startFor(Form* form, QEvent* event) {
        if (event->type() != kWaveDataEvent)
            return false;
        launch(form);
        return true;
    }

    static void launch(Form* form) {
        auto* thread = new OneShotThread(QPointer<Form>(form));
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }

protected:
    void run() override {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [form = form_] {
                if (form)
                    (form.data()->*Method)();
            },
            Qt::BlockingQueuedConnection);
    }

private:
    explicit OneShotThread(QPointer<Form> form) : form_(std::move(form)) {}
    QPointer<Form> form_;
};

} // namespace telvane
