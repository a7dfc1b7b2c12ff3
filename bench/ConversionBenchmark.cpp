// Text through the conversion with each bundled table: bytes of input per
// second for text to Morse and Morse to text, the table held open as the
// program holds it. The aim: at least 20 MB/s each way. Mixed: ENGLISH selected
// with JAPANESE to switch to, words of either table in turn, so every word
// switches.

#include "core/codetable/CodeTable.h"
#include "core/codetable/Cp932Text.h"
#include "core/codetable/LoadedTable.h"
#include "core/conversion/MorseConversion.h"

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

// Words of the ENGLISH text and of the JAPANESE text in turn, 1 MB.
std::string mixedText() {
    CodeTable english;
    CodeTable japanese;
    if (english.open(kTables[0]) || japanese.open(kTables[1]))
        return {};
    const std::string latin = tableText(english);
    const std::string kana = tableText(japanese);
    std::string text;
    for (std::size_t l = 0, k = 0; text.size() < kTextBytes;) {
        const std::size_t lEnd = latin.find(' ', l) + 1;
        const std::size_t kEnd = kana.find(' ', k) + 1;
        text += latin.substr(l, lEnd - l);
        text += kana.substr(k, kEnd - k);
        l = lEnd < latin.size() ? lEnd : 0;
        k = kEnd < kana.size() ? kEnd : 0;
    }
    return text;
}

void Mixed(benchmark::State& state) {
    const std::string text = mixedText(); // before the table is held below
    CodeTable table;
    LoadedTable japanese;
    if (text.empty() || table.open(kTables[0]) || !japanese.load(kTables[1]))
        state.SkipWithError("the bundled tables cannot be opened");
    const SwitchTable switchTable = switchTableOf(japanese);
    const std::string morse = textToMorseOfText(text, tableLookup(table), &switchTable);
    const bool encode = state.range(0) == 0;
    state.SetLabel(encode ? "encode" : "decode");
    for (auto _ : state) {
        if (encode)
            benchmark::DoNotOptimize(textToMorseOfText(text, tableLookup(table), &switchTable));
        else
            benchmark::DoNotOptimize(morseToTextOfText(morse, tableLookup(table), &switchTable));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(encode ? text.size() : morse.size()));
}

} // namespace

BENCHMARK(Mixed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
