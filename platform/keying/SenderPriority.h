#pragma once
// The sending thread's priority: real-time where the system allows, so a busy
// machine does not move a key edge.

#include <string>

namespace telvane {

// Raises the calling thread to a real-time priority, or leaves it at the
// normal one when the system refuses. The line for the log: what it got, and
// when refused, why.
std::string raiseSenderPriority();

// Whether the system grants a thread of this process the sending thread's
// real-time priority: empty when it does, else why not (the system's message).
// Tried on a thread of its own that ends at once.
std::string realTimePriorityRefusal();

// Raises the threads that carry this process's sound to the sound server (the
// tone output's feeding thread and the sound server client's loop) to a
// real-time priority below the sending thread's, so a busy machine does not
// let the server run dry in the middle of an element. The line for the log.
std::string raiseSoundThreads();

} // namespace telvane
