#include "CaptureBuffers.h"

#include <cstdlib>

namespace telvane {

void CaptureBuffers::AllocateAndQueue(WaveIn& device, std::uint32_t bytes) {
    Free();
    for (WaveHeader*& header : headers_) {
        header = new WaveHeader{};
        header->data = static_cast<std::uint8_t*>(std::malloc(bytes));
        header->bufferLength = bytes;
        device.Prepare(header);
        device.Add(header);
    }
}

void CaptureBuffers::Free() {
    for (WaveHeader*& header : headers_) {
        if (header)
            std::free(header->data);
        delete header;
        header = nullptr;
    }
}

void CaptureBuffers::Requeue(WaveIn& device, int k) const {
    device.Prepare(headers_[k]);
    device.Add(headers_[k]);
}

void CaptureBuffers::Unprepare(WaveIn& device) const {
    for (WaveHeader* header : headers_)
        if (header)
            device.Unprepare(header);
}

} // namespace telvane
