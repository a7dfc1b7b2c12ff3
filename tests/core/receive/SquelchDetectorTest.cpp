/*
 * Checks how 8-bit samples become keying runs, runs become symbols and symbols become text.
 * Samples go through processBuffer(), which extends the run list; symbols() sizes each run against
 * the longest mark so far, and ReceivedTextDecoder turns the symbols into letters with a lookup.
 * Since the longest mark can grow, symbols already given can change, so the decoder is told how
 * long the unchanged prefix is, and its text is compared with a full conversion after every
 * buffer.
 */
#include "core/receive/SquelchDetector.h"
#include "core/conversion/MorseConversion.h"
#include "core/receive/ReceivedTextDecoder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace telvane;
using Samples = std::vector<std::uint8_t>;

namespace {

// The dot as the single CP932 byte used in symbol text; a ･ typed in a literal takes several bytes
// and would not match.
const std::string kDot1(1, char(0xA5));

// n samples of tone (alternating 128 ± 60) or silence.
void append(Samples& samples, bool tone, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        samples.push_back(tone ? std::uint8_t(i % 2 ? 188 : 68) : 128);
}

struct DetectCase {
    const char* name;
    Samples samples;
    std::int32_t noise;
    std::vector<KeyingRun> runs;
    std::int32_t longest;
    std::string text;
};

TEST(SquelchDetector, DetectionAndClassification) {
    Samples silence(22050, 128);
    Samples loud(22050, 200);
    Samples quietStart = {130, 128, 128, 128};
    Samples dropout; // tone, 5 quiet samples, tone
    // Marks of 100 and 99 with the space of 3 between them add up to the expected 202.
    append(dropout, true, 100);
    append(dropout, false, 5);
    append(dropout, true, 100);
    // A buffer of n samples gives n - 1 decisions. The first sample picks the kind of the first
    // run even when it is below the squelch, and a decision that opens a new run adds no length:
    // 22050 samples of 200 under squelch 128 give a mark of 0, then a space of 22049 - 1 = 22048.
    const DetectCase cases[] = {
        {"silence only", silence, 0, {{false, 22049}}, 0, "  "},
        {"a constant 200 is one mark", loud, 71, {{true, 22049}}, 22049, "-"},
        {"squelch 128 hears nothing", loud, 128, {{true, 0}, {false, 22048}}, 0, "  "},
        {"a first sample below the squelch", quietStart, 10, {{true, 0}, {false, 2}}, 0, "  "},
        // The dropout's 5 quiet samples make 4 quiet decisions, a space of 3,
        // below 100 / 6: folded into the mark, which goes on to 202.
        {"a short dropout is folded", dropout, 30, {{true, 202}}, 202, "-"},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SquelchDetector receiver;
        receiver.processBuffer(c.samples, c.noise);
        EXPECT_EQ(receiver.runList(), c.runs);
        EXPECT_EQ(receiver.longestMark(), c.longest);
        EXPECT_EQ(receiver.symbolText(), c.text);
    }
}

// Half the longest mark parts dots from dashes, 240 itself still being a dot, and a mark of 1
// gives nothing. A space gives nothing below 240, one blank from 240 to 960, and two blanks above
// twice the longest mark.
TEST(SquelchDetector, BoundariesAtLongestMark480) {
    struct Case {
        KeyingRun run;
        std::string symbols;
    } cases[] = {
        {{true, 241}, "-"}, {{true, 240}, kDot1}, {{true, 2}, kDot1},  {{true, 1}, ""},
        {{false, 239}, ""}, {{false, 240}, " "},  {{false, 960}, " "}, {{false, 961}, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.length);
        EXPECT_EQ(SquelchDetector::symbols(c.run, 480), c.symbols);
    }
}

TEST(SquelchDetector, FoldBoundaryAtLongestMark480) {
    // A mark of 480, then q quiet samples (q - 1 quiet decisions, the first of
    // which opens the space: a space of q - 2), then tone: the space is folded
    // while it is below 80.
    for (const auto& [quiet, folded] : std::map<int, bool>{{80, true}, {81, true}, {82, false}}) {
        SCOPED_TRACE(quiet);
        Samples samples;
        append(samples, true, 480);
        append(samples, false, std::size_t(quiet));
        append(samples, true, 50);
        SquelchDetector receiver;
        receiver.processBuffer(samples, 30);
        ASSERT_GE(receiver.runList().size(), 1u);
        // With 81 quiet samples the space of 79 is folded in: 480 + 79 + 49 = 608. With 82 it is
        // 80, no longer below 480 / 6, and the three runs stay apart.
        EXPECT_EQ(receiver.runList()[0].length, folded ? 480 + quiet - 2 + 49 : 480);
        EXPECT_EQ(receiver.runList().size(), folded ? 1u : 3u);
    }
}

TEST(SquelchDetector, ARunGoesOnAcrossBuffers) {
    Samples first, second;
    append(first, true, 1000);
    append(second, true, 1000);
    SquelchDetector receiver;
    receiver.processBuffer(first, 10);
    receiver.processBuffer(second, 10);
    ASSERT_EQ(receiver.runList().size(), 1u);
    EXPECT_EQ(receiver.runList()[0].length, 999 + 999); // no pair across the boundary
}

TEST(SquelchDetector, DotsBeforeTheFirstDashShowAsDashesUntilADashArrives) {
    Samples samples;
    append(samples, false, 300);
    append(samples, true, 100); // a dot
    append(samples, false, 300);
    append(samples, true, 100); // a dot
    append(samples, false, 300);
    SquelchDetector receiver;
    receiver.processBuffer(samples, 10);
    // The longest mark is 100 so far. Each mark is over half of that, so a dash, and the spaces of
    // 298 or 299 are over 200, so two blanks.
    EXPECT_EQ(receiver.symbolText(), "  -  -  ");
    Samples dash;
    append(dash, true, 300);
    append(dash, false, 300);
    // The new mark of 299 becomes the longest. Now 100 is under half of it, a dot, and 298 lies
    // between half and double, one blank, so text already given is rewritten.
    receiver.processBuffer(dash, 10);
    EXPECT_EQ(receiver.symbolText(), " " + kDot1 + " " + kDot1 + " - ");
}

// Random keying, fed in random buffer sizes: the kept text and the decoded
// text equal a full rebuild after every buffer, also when the text switches
// tables (here on -- and back on ･-, which come often).
TEST(SquelchDetector, IncrementalTextEqualsAFullRebuild) {
    const std::map<std::string, std::string> table = {
        {kDot1, "E"}, {"-", "T"}, {kDot1 + "-", "A"}, {"-" + kDot1, "N"}, {"--", "M"}};
    const TableLookup lookup = [&](const std::string& key, std::int32_t) {
        const auto found = table.find(key);
        return found == table.end() ? std::string() : found->second;
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Samples stream;
        for (int element = 0; element < 400; ++element) {
            append(stream, true, std::uniform_int_distribution<std::size_t>(1, 900)(random));
            append(stream, false, std::uniform_int_distribution<std::size_t>(1, 3000)(random));
        }
        SquelchDetector receiver;
        ReceivedTextDecoder decoder;
        // A decoder keeps text between calls, so decoding with a table switch needs one of its
        // own.
        ReceivedTextDecoder switchingDecoder;
        // The second table knows only the dot, as a small e, so a letter decoded with the wrong
        // table shows up.
        const SwitchTable switchTable{[](const std::string& key, std::int32_t) {
                                          return key == kDot1 ? std::string("e") : std::string();
                                      },
                                      "--", kDot1 + "-"};
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::size_t n = std::min(
                stream.size() - at, std::uniform_int_distribution<std::size_t>(1, 30000)(random));
            // The tone swings by 60, so a level drawn above that makes its whole buffer quiet, and
            // the squelch changes in mid-stream.
            const std::int32_t noise = std::uniform_int_distribution<std::int32_t>(0, 70)(random);
            receiver.processBuffer(std::span(stream).subspan(at, n), noise);
            at += n;
            std::string full;
            // Classes every run anew by the present longest mark, which the kept text must match
            // even when that mark has just grown.
            for (const KeyingRun& run : receiver.runList())
                full += SquelchDetector::symbols(run, receiver.longestMark());
            ASSERT_EQ(receiver.symbolText(), full);
            ASSERT_EQ(decoder.decode(full, receiver.unchangedPrefix(), lookup),
                      morseToText(splitCp932(full), lookup));
            ASSERT_EQ(
                switchingDecoder.decode(full, receiver.unchangedPrefix(), lookup, &switchTable),
                morseToText(splitCp932(full), lookup, &switchTable));
        }
    }
}

// Each blank ends a key, and a blank with no key before it gives a space: one blank between keys
// vanishes, two give one space, and three alone give three. A key the table lacks adds nothing.
TEST(ReceivedTextDecoder, DecodesLikeTheConversion) {
    const TableLookup lookup = [](const std::string& key, std::int32_t) -> std::string {
        if (key == kDot1 + kDot1 + kDot1)
            return "S";
        return key == "---" ? "O" : "";
    };
    struct Case {
        std::string symbols, text;
    } cases[] = {
        {" ･･･ --- ･･･", " SOS"}, {"･･･  ･･･", "S S"}, {"･･･ ････････････ ･･･", "SS"},
        {"･･･ --- ", "SO"},       {"   ", "   "},      {"", ""},
    };
    for (const Case& c : cases) {
        std::string symbols = c.symbols;
        for (std::size_t at; (at = symbols.find("･")) != std::string::npos;)
            symbols.replace(at, std::string("･").size(), kDot1);
        ReceivedTextDecoder decoder;
        EXPECT_EQ(decoder.decode(symbols, 0, lookup), c.text) << c.symbols;
    }
}

} // namespace
