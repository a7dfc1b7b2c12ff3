#include "platform/desktop/TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace telvane {
namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t requests = 0;

void onSignal(int number) {
    // Only what is safe in a signal handler. A handler installed later (the
    // keyer's line release) may call this one in turn and stays in place.
    if (requests == 0) {
        requests = 1;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
        return;
    }
    std::signal(number, SIG_DFL); // a second request ends the process at once
    std::raise(number);
}

} // namespace

bool terminationRequested() {
    return requests != 0;
}

void forgetTerminationRequest() {
    requests = 0;
}

void closeOnTerminationSignal(std::function<void()> close) {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [close = std::move(close)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace telvane
