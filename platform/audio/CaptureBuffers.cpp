/*
 * Allocates capture headers with their data blocks, queues them to a WaveIn and frees them again.
 * The device keeps raw pointers to queued headers, so it must have returned or dropped them before
 * free() runs.
 */
#include "platform/audio/CaptureBuffers.h"

#include <cstdlib>

namespace telvane {

void CaptureBuffers::allocateAndQueue(WaveIn& device, std::uint32_t bytes, int count) {
    // Releases an earlier set first; assign() below would overwrite its pointers and leak it.
    free();
    headers_.assign(static_cast<std::size_t>(count), nullptr);
    for (WaveHeader*& header : headers_) {
        header = new WaveHeader{};
        header->data = static_cast<std::uint8_t*>(std::malloc(bytes));
        header->bufferLength = bytes;
        device.prepare(header);
        device.add(header);
    }
}

void CaptureBuffers::free() {
    for (WaveHeader*& header : headers_) {
        if (header)
            std::free(header->data);
        delete header;
        header = nullptr;
    }
    headers_.clear();
}

void CaptureBuffers::requeue(WaveIn& device, int k) const {
    device.prepare(header(k));
    device.add(header(k));
}

void CaptureBuffers::unprepare(WaveIn& device) const {
    for (WaveHeader* header : headers_)
        if (header)
            device.unprepare(header);
}

} // namespace telvane
