// The receiver's work per two-second buffer after long receptions: detector,
// classifier and decode of the received text, for both detectors. The aim:
// after 10 hours of keying the per-buffer time stays within 1.5 times the time
// after 1 minute.
//
// And the latency of the live text: generated recordings fed to the filter
// detector block by block, as the receive window feeds it, and for each
// character the time from the end of its last element to the block after
// which the text first shows it as it finally reads (median and 90th
// percentile, in ms; counters of the Latency runs). The provisional tail
// shows an element while it sounds, so a letter may first read right before
// its key-up; "stands" is the block from which it reads right for good.

#include "bench/TestRecording.h"
#include "core/receive/KeyingDetector.h"
#include "core/receive/LiveText.h"
#include "core/receive/ReceivedTextDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The characters of a text without its spaces.
std::string letters(const std::string& text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return c != ' '; });
    return out;
}

// For each character of `sent`, where it stands in `received` when the two
// agree there (an alignment of least edits), or -1.
std::vector<long> alignment(const std::string& sent, const std::string& received) {
    const std::size_t n = sent.size(), m = received.size();
    std::vector<std::vector<std::size_t>> cost(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i)
        cost[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j)
        cost[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                                   cost[i - 1][j - 1] + (sent[i - 1] != received[j - 1])});
    std::vector<long> at(n, -1);
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        if (cost[i][j] == cost[i - 1][j - 1] + (sent[i - 1] != received[j - 1])) {
            if (sent[i - 1] == received[j - 1])
                at[i - 1] = static_cast<long>(j - 1);
            --i, --j;
        } else if (cost[i][j] == cost[i - 1][j] + 1) {
            --i;
        } else {
            --j;
        }
    }
    return at;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// Arguments: words per minute, signal to noise in dB (100: clean), samples a
// block (1050: the live window; 22050: two-second buffers).
void Latency(benchmark::State& state) {
    const double wpm = static_cast<double>(state.range(0));
    const double snr_db = static_cast<double>(state.range(1));
    const auto block = static_cast<std::size_t>(state.range(2));
    std::vector<double> latencies_ms, standing_ms;
    std::size_t missed = 0, characters = 0;
    for (auto _ : state) {
        latencies_ms.clear();
        standing_ms.clear();
        missed = characters = 0;
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            RecordingConditions conditions;
            conditions.seed = 100 + seed;
            conditions.characters = 60;
            conditions.wpm = wpm;
            conditions.level = 0.1;
            if (snr_db < 100)
                conditions.snr_db = snr_db;
            const Recording recording = makeRecording(conditions);
            const std::string sent = letters(recording.text);
            // Every block's text, then the one it ends with.
            const std::unique_ptr<KeyingDetector> detector =
                makeKeyingDetector(DetectorKind::Filter);
            std::vector<std::pair<double, std::string>> shown;
            const Samples& samples = recording.samples;
            for (std::size_t at = 0; at < samples.size(); at += block) {
                const std::size_t n = std::min(block, samples.size() - at);
                detector->processBuffer(std::span(samples).subspan(at, n), 0);
                shown.emplace_back(static_cast<double>(at + n) / 11025,
                                   letters(readSymbols(detector->symbolText())));
            }
            const std::string& last = shown.back().second;
            const std::vector<long> place = alignment(sent, last);
            // A character appears when the text agrees with its last form up to
            // it; it stands when the text agrees so in every later block too.
            std::vector<double> appeared(sent.size(), -1), stands(sent.size(), -1);
            std::vector<long> agree(shown.size());
            for (std::size_t b = 0; b < shown.size(); ++b) {
                const std::string& text = shown[b].second;
                agree[b] = static_cast<long>(
                    std::mismatch(text.begin(), text.end(), last.begin(), last.end()).first -
                    text.begin());
            }
            long agreeFromHere = static_cast<long>(last.size());
            for (std::size_t b = shown.size(); b-- > 0;) {
                agreeFromHere = std::min(agreeFromHere, agree[b]);
                for (std::size_t i = 0; i < sent.size(); ++i)
                    if (place[i] >= 0 && place[i] < agreeFromHere)
                        stands[i] = shown[b].first;
            }
            for (std::size_t b = 0; b < shown.size(); ++b)
                for (std::size_t i = 0; i < sent.size(); ++i)
                    if (appeared[i] < 0 && place[i] >= 0 && place[i] < agree[b])
                        appeared[i] = shown[b].first;
            for (std::size_t i = 0; i < sent.size(); ++i) {
                ++characters;
                if (appeared[i] < 0) {
                    ++missed;
                    continue;
                }
                latencies_ms.push_back(1000 * (appeared[i] - recording.characterEnds_s[i]));
                standing_ms.push_back(1000 * (stands[i] - recording.characterEnds_s[i]));
            }
        }
    }
    state.counters["median_ms"] = percentile(latencies_ms, 0.5);
    state.counters["p90_ms"] = percentile(latencies_ms, 0.9);
    state.counters["stands_median_ms"] = percentile(standing_ms, 0.5);
    state.counters["stands_p90_ms"] = percentile(standing_ms, 0.9);
    state.counters["unread"] = static_cast<double>(missed) / static_cast<double>(characters);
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
BENCHMARK(Latency)
    ->ArgNames({"wpm", "snr_db", "block"})
    ->ArgsProduct({{20, 35}, {100, 5}, {1050, 22050}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
