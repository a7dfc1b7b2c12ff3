// A WAV file of any bytes through the reader of the receive command and the
// keying detector: refused with a reason or read as capture buffers of two
// seconds, never more memory than the input calls for.

#include "core/conversion/MorseConversion.h"
#include "core/receive/SquelchDetector.h"
#include "core/sound/WavCaptureReader.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>

using namespace telvane;
using telvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, size);
    WavCaptureReader reader(source);
    if (!reader.readHeader()) {
        require(!reader.error().empty(), "a refusal says why");
        require(reader.error().find('\n') == std::string::npos, "a reason is one line");
        return 0;
    }
    const WavFormat& format = reader.format();
    require(format.rate_hz >= WavCaptureReader::kMinRate_hz &&
                format.rate_hz <= WavCaptureReader::kMaxRate_hz,
            "the rate is in range");
    require(format.channels >= 1 && format.channels <= WavCaptureReader::kMaxChannels,
            "the channels are in range");
    SquelchDetector receiver;
    std::vector<std::uint8_t> buffer;
    bool shortSeen = false;
    std::size_t samples = 0;
    while (reader.nextBuffer(buffer)) {
        require(!buffer.empty() && buffer.size() <= WavCaptureReader::kBufferSamples,
                "a buffer holds up to two seconds");
        require(!shortSeen, "only the last buffer is short");
        shortSeen = buffer.size() < WavCaptureReader::kBufferSamples;
        samples += buffer.size();
        receiver.processBuffer(buffer, static_cast<std::int32_t>(size % 129));
    }
    // At most 768 output samples per input byte (1000 Hz 8-bit mono) and one more.
    require(samples <= size * 12 + 1, "the output is bounded by the input");
    const TableLookup lookup = [](const std::string& key, std::int32_t direction) {
        return direction == 1 && key.size() == 1 ? std::string("E") : std::string();
    };
    (void)morseToTextOfText(receiver.symbolText(), lookup);
    return 0;
}
