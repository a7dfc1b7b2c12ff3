#include "platform/keying/SenderPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <thread>

namespace telvane {

namespace {

// 0, or the error of the refusal.
int raiseCallingThread() {
    sched_param parameter{};
    // Above the sound server's own threads' usual priority, far below the kernel's.
    parameter.sched_priority = 20;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter);
}

} // namespace

std::string raiseSenderPriority() {
    const int error = raiseCallingThread();
    if (error == 0)
        return "sending thread: real-time priority (SCHED_FIFO 20)";
    return std::string("sending thread: normal priority, the system refused a real-time one (") +
           std::strerror(error) + ")";
}

std::string realTimePriorityRefusal() {
    int error = 0;
    std::thread([&error] { error = raiseCallingThread(); }).join();
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

std::string raiseSoundThreads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return "sound threads: normal priority (no /proc/self/task)";
    int raised = 0;
    int refused = 0;
    int error = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream commFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string comm;
        std::getline(commFile, comm);
        // Qt's tone output thread, and the sound server client's own loop.
        if (comm != "ToneOutput" && comm != "threaded-ml")
            continue;
        sched_param parameter{};
        parameter.sched_priority = 15;
        if (::sched_setscheduler(std::atoi(entry->d_name), SCHED_FIFO, &parameter) == 0) {
            ++raised;
        } else {
            ++refused;
            error = errno;
        }
    }
    ::closedir(tasks);
    if (refused > 0)
        return std::string("sound threads: normal priority, the system refused a real-time one (") +
               std::strerror(error) + ")";
    return "sound threads: real-time priority for " + std::to_string(raised);
}

} // namespace telvane
