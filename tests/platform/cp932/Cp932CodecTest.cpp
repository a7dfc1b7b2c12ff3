// Code page 932 at the edge of Qt's texts: a character without a form is left
// out on its own, wherever it stands, and never takes another with it.

#include "platform/cp932/Cp932Codec.h"

#include <gtest/gtest.h>

using namespace telvane;

namespace {

// The UTF-16 text of a UTF-8 literal, with lone surrogates written as \uD800 in
// the literal's place (a UTF-8 literal cannot hold one).
QString text(const char* utf8) {
    return QString::fromUtf8(utf8).replace(QStringLiteral("<hi>"), QChar(0xD83D)).replace(
        QStringLiteral("<lo>"), QChar(0xDE00));
}

// The characters as code page 932 bytes, "_" for an empty element.
std::string shown(const Cp932Chars& chars) {
    std::string out;
    for (const std::string& c : chars)
        out += (c.empty() ? std::string("_") : c) + "|";
    return out;
}

struct Case {
    const char* text;
    const char* chars; // toCp932Chars, element by element
    const char* whole; // toCp932
};

// "\x83\x4B" is ガ, "\x88\x9F" 亜. é, a lone surrogate and 😀 have no form.
const Case kCases[] = {
    {"éABC", "_|A|B|C|", "ABC"},
    {"AéBC", "A|_|B|C|", "ABC"},
    {"ABCé", "A|B|C|_|", "ABC"},
    {"éAéBé", "_|A|_|B|_|", "AB"},
    {"é亜ガé亜", "_|\x88\x9F|\x83\x4B|_|\x88\x9F|", "\x88\x9F\x83\x4B\x88\x9F"},
    {"<hi>AB", "_|A|B|", "AB"},
    {"A<hi>B", "A|_|B|", "AB"},
    {"AB<lo>", "A|B|_|", "AB"},
    {"A😀B", "A|_|_|B|", "AB"},
};

TEST(Cp932Codec, ACharacterWithoutAFormIsLeftOutWhereverItStands) {
    // Twice over, since the encoder is kept from one conversion to the next.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.text);
            const QString t = text(c.text);
            EXPECT_EQ(shown(toCp932Chars(t)), c.chars);
            EXPECT_EQ(toCp932(t), c.whole);
            std::string bytes;
            EXPECT_FALSE(toCp932Strict(t, bytes));
        }
    }
    std::string bytes;
    EXPECT_TRUE(toCp932Strict(QStringLiteral("SOS"), bytes));
    EXPECT_EQ(bytes, "SOS");
}

TEST(Cp932Codec, TextCharactersKeepTheirPlaceAndALoneSurrogateTakesNoNeighbour) {
    struct TextCase {
        const char* text;
        const char* chars;
        std::vector<qsizetype> starts;
    } cases[] = {
        {"éABC", "_|A|B|C|", {0, 1, 2, 3, 4}},
        {"A😀B", "A|_|B|", {0, 1, 3, 4}},
        {"<hi>AB", "_|A|B|", {0, 1, 2, 3}},
        {"A<hi>", "A|_|", {0, 1, 2}},
        {"<lo>A", "_|A|", {0, 1, 2}},
        {"Aカ\xE3\x82\x99é", "A|\x83\x4B|_|", {0, 1, 3, 4}}, // カ and a combining mark are ガ
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<qsizetype> starts;
        EXPECT_EQ(shown(toCp932TextChars(text(c.text), &starts)), c.chars);
        EXPECT_EQ(starts, c.starts);
    }
}

} // namespace
