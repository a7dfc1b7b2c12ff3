/*
 * Polls a sample counter that another thread advances and compares it with its value one window
 * earlier, until the growth nears the nominal rate or time runs out.
 */
#include "platform/audio/SteadyCapture.h"

#include "core/sound/WavFile.h"

#include <thread>
#include <vector>

namespace telvane {

void waitUntilSteady(const std::atomic<std::size_t>& delivered, std::chrono::milliseconds window,
                     int percent, const std::function<bool()>& open) {
    using namespace std::chrono_literals;
    constexpr auto kPoll = 20ms;
    const std::size_t polls = static_cast<std::size_t>(window / kPoll);
    // For 300 ms and 90 percent at 11025 Hz: 3307 samples fit the window, so 2976 are enough.
    const std::size_t least = std::size_t(kSampleRate_hz) *
                              static_cast<std::size_t>(window.count()) / 1000 *
                              static_cast<std::size_t>(percent) / 100;
    std::vector<std::size_t> counts;
    const auto deadline = std::chrono::steady_clock::now() + 1500ms;
    while (open() && std::chrono::steady_clock::now() < deadline) {
        counts.push_back(delivered);
        const std::size_t n = counts.size();
        // The older count must be above zero, which keeps the silence before the first delivery
        // out of the measured window.
        if (n > polls && counts[n - 1 - polls] > 0 &&
            counts[n - 1] - counts[n - 1 - polls] >= least)
            return;
        std::this_thread::sleep_for(kPoll);
    }
}

} // namespace telvane
