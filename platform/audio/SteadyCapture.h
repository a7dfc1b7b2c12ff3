#pragma once
// The wait of a capture backend's settle: a sound server takes a moment to
// start a capture and delivers unevenly at first.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

namespace telvane {

// Returns once `delivered`, the samples of the capture format delivered so
// far, grows in step with the clock: over the latest `window` (a whole number
// of 20 ms polls) by at least `percent` of what the capture rate gives in it,
// having grown before. Gives up after 1.5 s, or as soon as `open` is false.
void waitUntilSteady(const std::atomic<std::size_t>& delivered, std::chrono::milliseconds window,
                     int percent, const std::function<bool()>& open);

} // namespace telvane
