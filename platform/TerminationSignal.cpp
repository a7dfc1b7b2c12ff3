/*
 * Turns SIGTERM or SIGINT into a call of close() from the Qt event loop. The handler writes one
 * byte to a socket pair, and a notifier on the other end reads it and makes the call, since a
 * signal handler may run only async-signal-safe functions.
 */
#include "TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace telvane {
namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int number) {
    // Only what is safe in a signal handler: the next request takes the default.
    std::signal(number, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void CloseOnTerminationSignal(std::function<void()> close) {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, close = std::move(close)] {
                         char byte = 0;
                         [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
                         // Goes off before close() runs, so an event loop started inside it cannot
                         // activate this notifier again.
                         notifier->setEnabled(false);
                         close();
                     });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace telvane
