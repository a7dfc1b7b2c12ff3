// The receiver's work per two-second buffer after long receptions: detector,
// classifier and decode of the received text, for both detectors. The aim:
// after 10 hours of keying the per-buffer time stays within 1.5 times the time
// after 1 minute.

#include "KeyingDetector.h"
#include "ReceivedTextDecoder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

using namespace telvane;
using Samples = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t kBuffer = 22050;
constexpr std::size_t kUnit = 662; // 60 ms: 20 words per minute
const std::string kDot(1, char(0xA5));

// Endless PARIS at 20 WPM, produced buffer by buffer.
class Keying {
public:
    void next(Samples& buffer) {
        buffer.clear();
        while (buffer.size() < kBuffer) {
            if (left_ == 0) {
                const auto& [tone, units] = kPattern[step_++ % kPattern.size()];
                tone_ = tone;
                left_ = units * kUnit;
            }
            const std::size_t n = std::min(left_, kBuffer - buffer.size());
            for (std::size_t i = 0; i < n; ++i)
                buffer.push_back(tone_ ? std::uint8_t((phase_++ % 14) < 7 ? 188 : 68) : 128);
            left_ -= n;
        }
    }

private:
    // P A R I S and a word gap: (tone, units).
    static inline const std::vector<std::pair<bool, std::size_t>> kPattern = {
        {1, 1}, {0, 1}, {1, 3}, {0, 1}, {1, 3}, {0, 1}, {1, 1}, {0, 3}, // P
        {1, 1}, {0, 1}, {1, 3}, {0, 3},                                 // A
        {1, 1}, {0, 1}, {1, 3}, {0, 1}, {1, 1}, {0, 3},                 // R
        {1, 1}, {0, 1}, {1, 1}, {0, 3},                                 // I
        {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 7}};                // S
    std::size_t step_ = 0, left_ = 0, phase_ = 0;
    bool tone_ = false;
};

// A weak signal at the squelch: short bursts just above it and gaps of noise
// just below it, so the detector opens and closes runs all the time.
class Flicker {
public:
    void next(Samples& buffer) {
        buffer.resize(kBuffer);
        for (std::uint8_t& s : buffer) {
            if (left_ == 0) {
                above_ = !above_;
                left_ = std::uniform_int_distribution<int>(1, above_ ? 60 : 400)(random_);
            }
            --left_;
            const int swing = above_ ? 33 : 27;
            s = std::uint8_t(128 + ((phase_++ % 14) < 7 ? swing : -swing));
        }
    }

private:
    std::mt19937 random_{7};
    std::size_t phase_ = 0;
    int left_ = 0;
    bool above_ = false;
};

const TableLookup& lookup() {
    static const std::map<std::string, std::string> table = {{kDot + "--" + kDot, "P"},
                                                             {kDot + "-", "A"},
                                                             {kDot + "-" + kDot, "R"},
                                                             {kDot + kDot, "I"},
                                                             {kDot + kDot + kDot, "S"}};
    static const TableLookup lookup = [](const std::string& key, std::int32_t) {
        const auto found = table.find(key);
        return found == table.end() ? std::string() : found->second;
    };
    return lookup;
}

template <typename Source>
void perBuffer(benchmark::State& state, DetectorKind kind, std::int32_t squelch) {
    const auto buffers = static_cast<std::size_t>(state.range(0)) * 30; // 30 a minute
    Source source;
    const std::unique_ptr<KeyingDetector> detector = makeKeyingDetector(kind);
    KeyingDetector& receiver = *detector;
    ReceivedTextDecoder decoder;
    Samples buffer;
    for (std::size_t b = 0; b < buffers; ++b) {
        source.next(buffer);
        receiver.processBuffer(buffer, squelch);
        decoder.decode(receiver.symbolText(), receiver.unchangedPrefix(), lookup());
    }
    for (auto _ : state) {
        state.PauseTiming();
        source.next(buffer);
        state.ResumeTiming();
        receiver.processBuffer(buffer, squelch);
        benchmark::DoNotOptimize(
            decoder.decode(receiver.symbolText(), receiver.unchangedPrefix(), lookup()));
    }
    state.counters["text_bytes"] = double(receiver.symbolText().size());
}

void Keying20Wpm(benchmark::State& state) {
    perBuffer<Keying>(state, DetectorKind::Squelch, 20);
}
void FlickerAtSquelch(benchmark::State& state) {
    perBuffer<Flicker>(state, DetectorKind::Squelch, 30);
}
void Keying20WpmFilter(benchmark::State& state) {
    perBuffer<Keying>(state, DetectorKind::Filter, 0);
}
void FlickerFilter(benchmark::State& state) {
    perBuffer<Flicker>(state, DetectorKind::Filter, 0);
}

} // namespace

// The argument is the minutes of reception before the measured buffers; the
// measured buffers themselves add 10 minutes.
BENCHMARK(Keying20Wpm)->Arg(1)->Arg(60)->Arg(600)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlickerAtSquelch)->Arg(60)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(Keying20WpmFilter)
    ->Arg(1)
    ->Arg(60)
    ->Arg(600)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FlickerFilter)->Arg(60)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
