#include "core/codetable/CodeTable.h"
#include "core/conversion/MorseConversion.h"

#include <gtest/gtest.h>

#include <map>

using namespace telvane;

namespace {

// "･" is the byte 0xA5; written here with a placeholder so the cases read.
std::string cp(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = kDot;
    return text;
}

// A table as findEntry sees it: S = ･･･, O = ---, ア (0x83 0x41) = --･--,
// the full-width space has no entry.
TableLookup fakeTable() {
    static const std::map<std::string, std::string> codes = {
        {"S", cp("...")}, {"O", "---"}, {"\x83\x41", cp("--.--")}};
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

Cp932Chars split(const std::string& text) {
    return splitCp932(cp(text));
}

TEST(MorseConversion, TextToMorse) {
    const Case cases[] = {
        {"SOS", split("SOS"), cp(" ... --- ...")},
        {"two words", split("SOS SOS"), cp(" ... --- ...  ... --- ...")},
        {"missing character", split("S?S"), cp(" ...  ...")},
        {"leading space", split(" S"), cp("  ...")},
        {"empty", split(""), ""},
        {"double-byte character", split("\x83\x41S"), cp(" --.-- ...")},
        {"full-width space is a character", split("S\x81\x40S"), cp(" ...  ...")},
        {"all missing gives spaces only", split("??"), "  "},
        {"lower case is another character", split("s"), " "},
        {"unrepresentable character", {"S", "", "S"}, cp(" ...  ...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textToMorse(c.input, fakeTable()), c.expected);
    }
}

TEST(MorseConversion, MorseToText) {
    const Case cases[] = {
        {"SOS", split("... --- ..."), "SOS"},
        {"leading space", split(" ... --- ..."), " SOS"},
        {"word gap", split("...  ---"), "S O"},
        {"two extra spaces", split("...   ---"), "S  O"},
        {"missing code", split("... --.. ---"), "SO"},
        {"trailing space", split("... "), "S"},
        {"full stop is no dot", {"S", ".", "."}, ""},
        {"double-byte result", split("--.--"), "\x83\x41"},
        {"more than eight symbols", split("........."), ""},
        {"unrepresentable character spoils the code", {cp("."), "", cp("."), cp("."), " "}, ""},
        {"empty", split(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(morseToText(c.input, fakeTable()), c.expected);
    }
}

TEST(MorseConversion, RoundTripGivesTheTextWithOneLeadingSpace) {
    for (const std::string text : {"SOS", "SOS SOS", "S  O", "\x83\x41S"}) {
        SCOPED_TRACE(text);
        const std::string morse = textToMorse(splitCp932(text), fakeTable());
        EXPECT_EQ(morseToText(splitCp932(morse), fakeTable()), " " + text);
    }
}

TEST(Cp932Text, SplitsOnLeadBytes) {
    EXPECT_EQ(splitCp932("A\x83\x41\xA5-"), (Cp932Chars{"A", "\x83\x41", "\xA5", "-"}));
    EXPECT_EQ(splitCp932("\xE0\x40\x9F\x40"), (Cp932Chars{"\xE0\x40", "\x9F\x40"}));
    EXPECT_EQ(splitCp932("A\x83"), (Cp932Chars{"A", "\x83"})) << "a lone lead byte at the end";
}

} // namespace
