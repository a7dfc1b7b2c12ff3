#include "core/codetable/CodeTable.h"
#include "core/conversion/KanaCp932.h"
#include "core/conversion/MorseConversion.h"
#include "core/conversion/OperatorForms.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <map>
#include <vector>

using namespace telvane;

namespace {

// UTF-8 to code page 932 through the C library, independent of the program's
// own tables; the empty text when the character has no code page 932 form.
std::string cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1))
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

Cp932Chars text(const std::string& utf8) {
    return splitCp932(cp932(utf8));
}

std::string dots(std::string code) {
    for (char& c : code)
        if (c == '.')
            c = kDot;
    return code;
}

// A table given as UTF-8 characters and codes written with ".".
TableLookup table(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::map<std::string, std::string> codes;
    for (const auto& [character, code] : entries)
        codes.emplace(cp932(character), dots(code));
    return [codes](const std::string& key, std::int32_t direction) -> std::string {
        if (direction == ByCode)
            return {};
        const auto found = codes.find(key);
        return found == codes.end() ? std::string() : found->second;
    };
}

// The bundled table, copied: an open table is locked, and other tests open the
// bundled one at the same time.
class BundledJapanese : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(TELVANE_TABLES_DIR "/JAPANESE.CWD", dir_.file("JAPANESE.CWD"));
        ASSERT_FALSE(codeTable_.open(dir_.file("JAPANESE.CWD")));
    }
    void TearDown() override { codeTable_.close(); }
    test::TempDir dir_;
    CodeTable codeTable_;
    std::string morse(const std::string& utf8) {
        return textToMorse(text(utf8), tableLookup(codeTable_));
    }
};

TEST(KanaCp932, AgreesWithTheCodePageForEveryCharacterItCovers) {
    std::vector<char32_t> characters;
    for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x20, 0x7E},
                                      {0xFF01, 0xFF5E},
                                      {0xFF61, 0xFF9F},
                                      {0x3041, 0x3093},
                                      {0x30A1, 0x30F6}})
        for (char32_t c = first; c <= last; ++c)
            characters.push_back(c);
    for (char32_t c : std::u32string(U"、。・゛゜ー「」"))
        characters.push_back(c);
    for (char32_t c : characters) {
        SCOPED_TRACE(utf8(c));
        const std::string expected = cp932(utf8(c));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(encodeKanaCp932(c), expected);
        EXPECT_EQ(decodeKanaCp932(expected), c);
    }
    EXPECT_EQ(encodeKanaCp932(U'漢'), "");
    EXPECT_EQ(decodeKanaCp932(cp932("漢")), U'\0');
    EXPECT_EQ(decodeKanaCp932(std::string("\0A", 2)), U'\0') << "no lead byte";
}

// Every voiced, semi-voiced and small kana of both scripts, with what an
// operator sends for it.
TEST_F(BundledJapanese, KanaWithoutCodesAreSentAsOperatorsSendThem) {
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"ガ", "カ゛"}, {"ギ", "キ゛"}, {"グ", "ク゛"}, {"ゲ", "ケ゛"}, {"ゴ", "コ゛"},
        {"ザ", "サ゛"}, {"ジ", "シ゛"}, {"ズ", "ス゛"}, {"ゼ", "セ゛"}, {"ゾ", "ソ゛"},
        {"ダ", "タ゛"}, {"ヂ", "チ゛"}, {"ヅ", "ツ゛"}, {"デ", "テ゛"}, {"ド", "ト゛"},
        {"バ", "ハ゛"}, {"ビ", "ヒ゛"}, {"ブ", "フ゛"}, {"ベ", "ヘ゛"}, {"ボ", "ホ゛"},
        {"ヴ", "ウ゛"}, {"が", "か゛"}, {"ぎ", "き゛"}, {"ぐ", "く゛"}, {"げ", "け゛"},
        {"ご", "こ゛"}, {"ざ", "さ゛"}, {"じ", "し゛"}, {"ず", "す゛"}, {"ぜ", "せ゛"},
        {"ぞ", "そ゛"}, {"だ", "た゛"}, {"ぢ", "ち゛"}, {"づ", "つ゛"}, {"で", "て゛"},
        {"ど", "と゛"}, {"ば", "は゛"}, {"び", "ひ゛"}, {"ぶ", "ふ゛"}, {"べ", "へ゛"},
        {"ぼ", "ほ゛"}, {"パ", "ハ゜"}, {"ピ", "ヒ゜"}, {"プ", "フ゜"}, {"ペ", "ヘ゜"},
        {"ポ", "ホ゜"}, {"ぱ", "は゜"}, {"ぴ", "ひ゜"}, {"ぷ", "ふ゜"}, {"ぺ", "へ゜"},
        {"ぽ", "ほ゜"}, {"ァ", "ア"},   {"ィ", "イ"},   {"ゥ", "ウ"},   {"ェ", "エ"},
        {"ォ", "オ"},   {"ッ", "ツ"},   {"ャ", "ヤ"},   {"ュ", "ユ"},   {"ョ", "ヨ"},
        {"ヮ", "ワ"},   {"ヵ", "カ"},   {"ヶ", "ケ"},   {"ぁ", "あ"},   {"ぃ", "い"},
        {"ぅ", "う"},   {"ぇ", "え"},   {"ぉ", "お"},   {"っ", "つ"},   {"ゃ", "や"},
        {"ゅ", "ゆ"},   {"ょ", "よ"},   {"ゎ", "わ"},
        // Half-width katakana and marks, a voiced pair written in two characters.
        {"ｱ", "ア"},    {"ﾝ", "ン"},    {"ｦ", "ヲ"},    {"ｯ", "ツ"},    {"ｧ", "ア"},
        {"ｰ", "ー"},    {"､", "、"},    {"｣", "」"},    {"ﾞ", "゛"},    {"ﾟ", "゜"},
        {"ｶﾞ", "カ゛"}, {"ﾊﾟ", "ハ゜"}, {"ｱﾞ", "ア゛"}, {"ｳﾞ", "ウ゛"}, {"ﾎﾟｯﾌﾟ", "ホ゜ツフ゜"},
        // Full-width digits.
        {"１", "1"},    {"０", "0"},
    };
    // clang-format on
    for (const auto& [text, sent] : cases) {
        SCOPED_TRACE(text);
        const std::string expected = morse(sent);
        ASSERT_EQ(expected.find("  "), std::string::npos) << "every part has a code";
        EXPECT_EQ(morse(text), expected);
    }
}

TEST_F(BundledJapanese, GakkouSoundsAsKaMarkTsuKoU) {
    EXPECT_EQ(morse("ガッコウ"), dots(" .-.. .. .--. ---- ..-"));
    EXPECT_EQ(morse("ｶﾞｯｺｳ"), dots(" .-.. .. .--. ---- ..-"));
    EXPECT_EQ(morse("がっこう"), dots(" .-.. .. .--. ---- ..-"));
    // The decoded text stays what the table gives.
    EXPECT_EQ(morseToText(splitCp932(dots(" .-.. .. .--. ---- ..-")), tableLookup(codeTable_)),
              cp932(" カ゛ツコウ"));
    EXPECT_EQ(morseToText(splitCp932(dots(".----")), tableLookup(codeTable_)), "1");
}

TEST_F(BundledJapanese, KanjiNumeralsStillEncode) {
    EXPECT_EQ(morse("一〇"), dots(" .---- -----"));
}

struct TableCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> table;
    const char* text;
    const char* morse;
};

TEST(OperatorForms, OwnEntriesComeFirstAndReplacementsAreAllOrNothing) {
    const std::vector<std::pair<std::string, std::string>> wabun = {
        {"カ", ".-.."}, {"゛", ".."}, {"ツ", ".--."}, {"ハ", "-..."}, {"゜", "..--."}};
    const TableCase cases[] = {
        {"a table with ガ of its own", {{"ガ", "--"}, {"カ", ".-.."}, {"゛", ".."}}, "ガ", " --"},
        {"a half-width pair is ガ", {{"ガ", "--"}, {"カ", ".-.."}, {"゛", ".."}}, "ｶﾞ", " --"},
        {"a table without ゛ skips ガ whole", {{"カ", ".-.."}}, "ガカ", "  .-.."},
        {"and a half-width pair as one character", {{"カ", ".-.."}}, "ｶﾞカ", "  .-.."},
        {"a half-width kana of its own is sent so", {{"ｶ", "-"}, {"゛", ".."}}, "ｶﾞ", " - .."},
        {"a small kana of its own", {{"ッ", "-"}, {"ツ", ".--."}}, "ッ", " -"},
        {"half-width to small to full size", wabun, "ｯ", " .--."},
        {"semi-voiced", wabun, "パ", " -... ..--."},
        {"missing between words", wabun, "ガ ?ツ", " .-.. ..   .--."},
        {"full-width Latin", {{"A", ".-"}, {"?", "..--.."}}, "Ａ？ａ", " .- ..--.. "},
        {"full-width space is no space", {{"A", ".-"}}, "A　A", " .-  .-"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textToMorse(text(c.text), table(c.table)), dots(c.morse));
    }
}

TEST(OperatorForms, ACharacterWrittenInPartsIsSentWhole) {
    // As the text edge gives ゔ: う and ゛ in one element.
    const TableLookup lookup = table({{"う", "..-"}, {"゛", ".."}});
    EXPECT_EQ(textToMorse({cp932("う゛")}, lookup), dots(" ..- .."));
    EXPECT_EQ(textToMorse({cp932("う゛")}, table({{"う", "..-"}})), " ");
}

TEST(OperatorForms, TypedCharacterCodes) {
    const TableLookup lookup =
        table({{"カ", ".-.."}, {"゛", ".."}, {"S", "..."}, {"O", "---"}, {"ｶﾞ", "-"}});
    const std::vector<std::string> kaMark = {dots(".-.."), dots("..")};
    EXPECT_EQ(typedCharacterCodes(text("ガ"), lookup), kaMark);
    EXPECT_EQ(typedCharacterCodes(text("S"), lookup), (std::vector<std::string>{dots("...")}));
    EXPECT_EQ(typedCharacterCodes(text("ｶﾞ"), lookup), (std::vector<std::string>{"-"}))
        << "the whole typed text first";
    EXPECT_EQ(typedCharacterCodes(text("ﾊﾞ"), lookup), std::vector<std::string>{});
    EXPECT_EQ(typedCharacterCodes(text("ｶﾟ"), lookup), std::vector<std::string>{})
        << "no ゜ in the table";
    EXPECT_EQ(typedCharacterCodes(text("SOS"), lookup), std::vector<std::string>{})
        << "a pasted text is looked up only as a whole";
    EXPECT_EQ(typedCharacterCodes({""}, lookup), std::vector<std::string>{});
    EXPECT_EQ(typedCharacterCodes({}, lookup), std::vector<std::string>{});
}

} // namespace
