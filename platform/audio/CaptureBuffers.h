#pragma once
// The buffers of a capture, two unless asked for more: a header and a data
// block each, taken afresh at each start (the blocks not cleared: only their
// recorded part is read) and freed at the stop. They are filled in turn, 0, 1,
// ... and round again.

#include "platform/audio/WaveIn.h"

#include <cstdint>
#include <vector>

namespace telvane {

class CaptureBuffers {
public:
    CaptureBuffers() = default;
    ~CaptureBuffers() { free(); }
    CaptureBuffers(const CaptureBuffers&) = delete;
    CaptureBuffers& operator=(const CaptureBuffers&) = delete;

    // Takes the buffers and queues them to the device, buffer 0 first.
    void allocateAndQueue(WaveIn& device, std::uint32_t bytes, int count = 2);
    void free();
    bool allocated() const { return !headers_.empty(); }
    int count() const { return static_cast<int>(headers_.size()); }
    // Null when the buffers are gone.
    WaveHeader* header(int k) const {
        return k >= 0 && k < count() ? headers_[static_cast<std::size_t>(k)] : nullptr;
    }
    // Prepares and queues a buffer again.
    void requeue(WaveIn& device, int k) const;
    void unprepare(WaveIn& device) const;

private:
    std::vector<WaveHeader*> headers_;
};

} // namespace telvane
