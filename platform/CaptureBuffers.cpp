/*
 * Hands two wave-input buffers to the device in index order and takes them back at the stop.
 * Because free() nulls each pointer, the null check is what tells the other methods whether a
 * buffer exists.
 */
#include "CaptureBuffers.h"

#include <cstdlib>

namespace telvane {

void CaptureBuffers::allocateAndQueue(WaveIn& device, std::uint32_t bytes) {
    free();
    for (WaveHeader*& header : headers_) {
        header = new WaveHeader{};
        header->data = static_cast<std::uint8_t*>(std::malloc(bytes));
        header->bufferLength = bytes;
        device.prepare(header);
        device.add(header);
    }
}

// Does not touch the device, so unprepare has to run first, while the headers still exist.
void CaptureBuffers::free() {
    for (WaveHeader*& header : headers_) {
        if (header)
            std::free(header->data);
        delete header;
        header = nullptr;
    }
}

void CaptureBuffers::requeue(WaveIn& device, int k) const {
    device.prepare(headers_[k]);
    device.add(headers_[k]);
}

void CaptureBuffers::unprepare(WaveIn& device) const {
    for (WaveHeader* header : headers_)
        if (header)
            device.unprepare(header);
}

} // namespace telvane
