/*
 * Checks the conversion between text and Morse in both directions, and the splitting of CP932
 * bytes into characters beneath it. The conversions take their code table as a function, so a
 * small in-memory table replaces a file here. Inputs pass through helpers that turn readable full
 * stops into the real dot byte before they are split.
 */
#include "MorseConversion.h"
#include "DBEngine.h"

#include <gtest/gtest.h>

#include <map>

using namespace telvane;

namespace {

// "･" is the byte 0xA5; written here with a placeholder so the cases read.
std::string Cp(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = kDot;
    return text;
}

// A table as FindEntry sees it: S = ･･･, O = ---, ア (0x83 0x41) = --･--,
// the full-width space has no entry.
TableLookup FakeTable() {
    // Static, so the lambda can use the map without capturing it and stays valid after FakeTable
    // returns.
    static const std::map<std::string, std::string> codes = {
        {"S", Cp("...")}, {"O", "---"}, {"\x83\x41", Cp("--.--")}};
    return [](const std::string& key, std::int32_t direction) -> std::string {
        for (const auto& [character, code] : codes) {
            if (direction == ByCode ? code == key : character == key)
                return direction == ByCode ? character : code;
        }
        return {};
    };
}

struct Case {
    const char* name;
    Cp932Chars input;
    std::string expected;
};

// Replaces every full stop, so cases that need a real full stop or an empty character list their
// characters by hand.
Cp932Chars Split(const std::string& text) {
    return SplitCp932(Cp(text));
}

TEST(MorseConversion, TextToMorse) {
    // A character gives one space and then its code, if it has one. A space in the text has no
    // code and leaves only its own space, hence the two spaces between words.
    const Case cases[] = {
        {"SOS", Split("SOS"), Cp(" ... --- ...")},
        {"two words", Split("SOS SOS"), Cp(" ... --- ...  ... --- ...")},
        {"missing character", Split("S?S"), Cp(" ...  ...")},
        {"leading space", Split(" S"), Cp("  ...")},
        {"empty", Split(""), ""},
        {"double-byte character", Split("\x83\x41S"), Cp(" --.-- ...")},
        {"full-width space is a character", Split("S\x81\x40S"), Cp(" ...  ...")},
        {"all missing gives spaces only", Split("??"), "  "},
        {"lower case is another character", Split("s"), " "},
        {"unrepresentable character", {"S", "", "S"}, Cp(" ...  ...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextToMorse(c.input, FakeTable()), c.expected);
    }
}

TEST(MorseConversion, MorseToText) {
    // The first space after a code only ends it, and further ones are kept: three spaces between S
    // and O give two in the text. An unknown code vanishes without a trace.
    const Case cases[] = {
        {"SOS", Split("... --- ..."), "SOS"},
        {"leading space", Split(" ... --- ..."), " SOS"},
        {"word gap", Split("...  ---"), "S O"},
        {"two extra spaces", Split("...   ---"), "S  O"},
        {"missing code", Split("... --.. ---"), "SO"},
        {"trailing space", Split("... "), "S"},
        {"full stop is no dot", {"S", ".", "."}, ""},
        {"double-byte result", Split("--.--"), "\x83\x41"},
        {"more than eight symbols", Split("........."), ""},
        {"unrepresentable character spoils the code", {Cp("."), "", Cp("."), Cp("."), " "}, ""},
        {"empty", Split(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MorseToText(c.input, FakeTable()), c.expected);
    }
}

TEST(MorseConversion, RoundTripGivesTheTextWithOneLeadingSpace) {
    // The extra leading space comes from the one TextToMorse puts before the first code.
    for (const std::string text : {"SOS", "SOS SOS", "S  O", "\x83\x41S"}) {
        SCOPED_TRACE(text);
        const std::string morse = TextToMorse(SplitCp932(text), FakeTable());
        EXPECT_EQ(MorseToText(SplitCp932(morse), FakeTable()), " " + text);
    }
}

TEST(Cp932Text, SplitsOnLeadBytes) {
    EXPECT_EQ(SplitCp932("A\x83\x41\xA5-"), (Cp932Chars{"A", "\x83\x41", "\xA5", "-"}));
    // 0x9F and 0xE0 are the lead bytes on either side of the single-byte katakana, so both must
    // take the following 0x40 with them.
    EXPECT_EQ(SplitCp932("\xE0\x40\x9F\x40"), (Cp932Chars{"\xE0\x40", "\x9F\x40"}));
    EXPECT_EQ(SplitCp932("A\x83"), (Cp932Chars{"A", "\x83"})) << "a lone lead byte at the end";
}

} // namespace
