// The live reception's core: the text told apart into final text and
// provisional tail, and the waterfall's spectrum.
#include "bench/TestRecording.h"
#include "core/receive/FilterDetector.h"
#include "core/receive/LiveText.h"
#include "core/receive/WaterfallSpectrum.h"
#include "tests/support/EnglishTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

using namespace telvane;
using Samples = std::vector<std::uint8_t>;

namespace {

const std::string kDot(1, char(0xA5));

// The recordings' alphabet as a table.
const TableLookup& lookup() {
    static const TableLookup lookup = [](const std::string& key, std::int32_t) {
        const char c = characterOf(key);
        return c == '*' ? std::string() : std::string(1, c);
    };
    return lookup;
}

std::string dots(std::string text) {
    std::string out;
    for (char c : text)
        out += c == '.' ? kDot : std::string(1, c);
    return out;
}

} // namespace

TEST(LiveText, FinalTextEndsAtTheLastSpaceOfTheFinalSymbols) {
    struct Case {
        const char* name;
        const char* symbols;
        std::size_t finalLength;
        const char* finalAdded;
        const char* pending;
    };
    // " ... --- ..." : S O S; the final part ends where each case says.
    const Case cases[] = {
        {"nothing final", " ... --- ...", 0, "", " SOS"},
        {"inside the first code", " ... --- ...", 3, " ", "SOS"},
        {"after the first code's space", " ... --- ...", 5, " S", "OS"},
        {"inside the second code", " ... --- ...", 7, " S", "OS"},
        {"all final, no space at the end", " ... --- ...", 12, " SO", "S"},
        {"a word gap", " ...  ---", 7, " S ", "O"},
        // A lead byte makes the space after it its second byte: no code ends there.
        {"a lead byte before a space", " ...\x81 ---", 9, " ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveText live;
        const LiveText::Step step = live.update(dots(c.symbols), c.finalLength, lookup());
        EXPECT_EQ(step.finalAdded, c.finalAdded);
        EXPECT_EQ(step.pending, c.pending);
        EXPECT_TRUE(step.changed);
        // Nothing new: no change; the end makes the rest final.
        EXPECT_FALSE(live.update(dots(c.symbols), c.finalLength, lookup()).changed);
        const LiveText::Step last = live.update(dots(c.symbols), c.finalLength, lookup(), true);
        EXPECT_EQ(step.finalAdded + last.finalAdded, std::string(c.finalAdded) + c.pending);
        EXPECT_EQ(last.pending, "");
    }
}

TEST(LiveText, FedBlockByBlockTheFinalTextOnlyGrowsAndAlwaysRebuildsTheText) {
    RecordingConditions conditions;
    conditions.seed = 5;
    conditions.characters = 30;
    conditions.snr_db = 5;
    conditions.level = 0.1;
    const Recording recording = makeRecording(conditions);
    FilterDetector detector;
    LiveText live;
    std::string finalText;
    int steps = 0, changes = 0;
    for (std::size_t at = 0; at < recording.samples.size(); at += kLiveBlockSamples) {
        detector.processBuffer(
            std::span(recording.samples)
                .subspan(at, std::min(kLiveBlockSamples, recording.samples.size() - at)),
            0);
        const LiveText::Step step =
            live.update(detector.symbolText(), detector.finalLength(), lookup());
        finalText += step.finalAdded;
        ++steps;
        changes += step.changed;
        // The final text and the tail are the decode of the whole symbol text.
        ASSERT_EQ(finalText + step.pending, morseToTextOfText(detector.symbolText(), lookup()));
    }
    finalText +=
        live.update(detector.symbolText(), detector.finalLength(), lookup(), true).finalAdded;
    EXPECT_EQ(words(finalText), recording.text);
    // The text changes many times, not once per two seconds.
    const int twoSecondSteps = static_cast<int>(recording.samples.size() / 22050) + 1;
    EXPECT_GT(changes, 3 * twoSecondSteps) << steps << " steps";
}

TEST(WaterfallSpectrum, ATonesBrightestBinLiesAtItsPitchAndSilenceIsDark) {
    WaterfallSpectrum spectrum;
    EXPECT_NEAR(spectrum.frequencyAt(0), 150, 6);
    EXPECT_NEAR(spectrum.frequencyAt(static_cast<double>(spectrum.bins() - 1)), 3000, 6);
    for (double pitch : {400.0, 1234.0, 2800.0}) {
        SCOPED_TRACE(pitch);
        spectrum.reset();
        Samples sound(11025); // one second: half silence, then the tone
        for (std::size_t i = 5512; i < sound.size(); ++i)
            sound[i] = static_cast<std::uint8_t>(
                128 + std::lround(60 * std::sin(2 * std::numbers::pi * pitch * i / 11025)));
        std::fill(sound.begin(), sound.begin() + 5512, std::uint8_t{128});
        std::vector<std::vector<std::uint8_t>> rows;
        // In blocks of an odd size, as the capture hands them over.
        for (std::size_t at = 0; at < sound.size(); at += 1000)
            spectrum.take(
                std::span(sound).subspan(at, std::min<std::size_t>(1000, sound.size() - at)),
                [&](std::span<const std::uint8_t> row) {
                    ASSERT_EQ(row.size(), spectrum.bins());
                    rows.emplace_back(row.begin(), row.end());
                });
        ASSERT_EQ(rows.size(), sound.size() / WaterfallSpectrum::kHop);
        EXPECT_LT(*std::max_element(rows.front().begin(), rows.front().end()), 40) << "silence";
        // The tone is at full brightness at its pitch, and far from it the
        // spectrum is dark but for a few spurs of the 8-bit samples.
        const std::vector<std::uint8_t>& last = rows.back();
        const auto at = static_cast<std::size_t>(std::lround(spectrum.binOf(pitch)));
        EXPECT_EQ(last[at], 255);
        std::size_t bright = 0;
        for (std::size_t b = 0; b < last.size(); ++b)
            bright +=
                std::abs(static_cast<double>(b) - spectrum.binOf(pitch)) > 20 && last[b] > 100;
        EXPECT_LT(bright, last.size() / 50);
        EXPECT_NEAR(spectrum.frequencyAt(spectrum.binOf(pitch)), pitch, 1e-9);
    }
}
