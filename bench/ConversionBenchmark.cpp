// Text through the conversion with each bundled table: bytes of input per
// second for text to Morse and Morse to text, the table held open as the
// program holds it. The aim: at least 20 MB/s each way.

#include "CodeTable.h"
#include "Cp932Text.h"
#include "MorseConversion.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace telvane;

namespace {

const char* const kTables[] = {TELVANE_TABLES_DIR "/ENGLISH.CWD",
                               TELVANE_TABLES_DIR "/JAPANESE.CWD"};
constexpr std::size_t kTextBytes = 1 << 20;

// 1 MB of the table's own characters, a space after every fifth.
std::string tableText(const CodeTable& table) {
    std::string text;
    const std::int32_t count = table.entryCount();
    for (std::int32_t n = 3, letters = 0; text.size() < kTextBytes; n = n < count ? n + 1 : 3) {
        CodeEntry entry;
        table.readEntry(entry, n);
        text += entryCharacter(entry);
        if (++letters % 5 == 0)
            text += ' ';
    }
    return text;
}

void openBundled(CodeTable& table, benchmark::State& state) {
    if (table.isOpen())
        table.close();
    if (table.open(kTables[state.range(0)]))
        state.SkipWithError("the bundled table cannot be opened");
    state.SetLabel(state.range(0) == 0 ? "ENGLISH" : "JAPANESE");
}

void Encode(benchmark::State& state) {
    CodeTable table;
    openBundled(table, state);
    const std::string text = tableText(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(textToMorseOfText(std::string_view(text), tableLookup(table)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    table.close();
}

void Decode(benchmark::State& state) {
    CodeTable table;
    openBundled(table, state);
    const std::string morse =
        textToMorseOfText(std::string_view(tableText(table)), tableLookup(table));
    for (auto _ : state)
        benchmark::DoNotOptimize(morseToTextOfText(std::string_view(morse), tableLookup(table)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(morse.size()));
    table.close();
}

} // namespace

BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
