#pragma once
// The two buffers of a capture: a header and a data block each, taken afresh
// at each start (the blocks not cleared: only their recorded part is read) and
// freed at the stop.

#include "WaveIn.h"

#include <cstdint>

namespace telvane {

class CaptureBuffers {
public:
    CaptureBuffers() = default;
    ~CaptureBuffers() { free(); }
    CaptureBuffers(const CaptureBuffers&) = delete;
    CaptureBuffers& operator=(const CaptureBuffers&) = delete;

    // Takes both buffers and queues them to the device, buffer 0 first.
    void allocateAndQueue(WaveIn& device, std::uint32_t bytes);
    void free();
    bool allocated() const { return headers_[0] != nullptr; }
    // Null when the buffers are gone.
    WaveHeader* header(int k) const { return headers_[k]; }
    // Prepares and queues a buffer again.
    void requeue(WaveIn& device, int k) const;
    void unprepare(WaveIn& device) const;

private:
    WaveHeader* headers_[2] = {nullptr, nullptr};
};

} // namespace telvane
