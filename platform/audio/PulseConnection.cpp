/*
 * Sets up and takes down a sound server connection, and turns PulseAudio's callbacks into blocking
 * waits. Each wait rechecks a state and sleeps with the lock given up until a callback calls
 * signalLoop, so whatever is waited for needs a callback that signals.
 */
#include "platform/audio/PulseConnection.h"

namespace telvane {

void signalLoop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

bool Connection::connect() {
    if (!start()) {
        end();
        return false;
    }
    return true;
}

bool Connection::start() {
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Telvane");
    if (!context)
        return false;
    pa_context_set_state_callback(
        context, [](pa_context*, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); },
        loop);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // Locked before the loop runs, so no state change can slip in between the check and the wait
    // below.
    pa_threaded_mainloop_lock(loop);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_unlock(loop);
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            pa_threaded_mainloop_unlock(loop);
            return false;
        }
        pa_threaded_mainloop_wait(loop);
    }
}

// The loop thread stops first, so the context can go without the lock; the loop is freed last
// because the context uses it. Null pointers are skipped, which lets connect clean up after a
// start that failed halfway.
void Connection::end() {
    if (loop)
        pa_threaded_mainloop_stop(loop);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

bool waitUntilReady(pa_threaded_mainloop* loop, pa_stream* stream) {
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(loop);
    }
}

void finish(pa_threaded_mainloop* loop, pa_operation* operation) {
    if (!operation)
        return;
    // Rechecked after each wake, as a source list signals once per entry before it is done.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(operation);
}

} // namespace telvane
