#pragma once
// A client connection to the PulseAudio (or PipeWire) sound server, with its
// loop on a thread of its own, shared by the capture and the tone output.

#include <pulse/pulseaudio.h>

namespace telvane {

// Wakes whoever waits on the loop (a state or an operation changed).
void signalLoop(pa_threaded_mainloop* loop);

struct Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // False, with all let go again, when no server answers; the loop is
    // locked after a successful connect, until the caller unlocks it.
    bool connect();
    // Unlocked: stops the loop and lets the connection go.
    void end();

private:
    bool start();
};

// Locked: waits until a stream being connected is ready; false when it failed.
bool waitUntilReady(pa_threaded_mainloop* loop, pa_stream* stream);

// Locked: runs until the operation is done.
void finish(pa_threaded_mainloop* loop, pa_operation* operation);

} // namespace telvane
