#include "core/conversion/KanaCp932.h"

#include "core/codetable/Cp932Text.h"

#include <cstdint>

namespace telvane {
namespace {

// Runs where code page 932 follows the order of the characters.
struct Run {
    char32_t first;
    char32_t last;
    std::uint16_t code; // of the first character; below 0x100 a single byte
};

constexpr Run kRuns[] = {
    {U' ', U'~', 0x20},     // ASCII
    {U'｡', U'ﾟ', 0xA1},     // half-width katakana and marks
    {U'ぁ', U'ん', 0x829F}, // hiragana
    {U'ァ', U'ミ', 0x8340}, // katakana; 0x837F is left out
    {U'ム', U'ヶ', 0x8380}, //
    {U'０', U'９', 0x824F}, // full-width digits
    {U'Ａ', U'Ｚ', 0x8260}, // full-width letters
    {U'ａ', U'ｚ', 0x8281}, //
};

struct Single {
    char32_t character;
    std::uint16_t code;
};

// The full-width ASCII signs and the kana marks, each where it is.
constexpr Single kSingles[] = {
    {U'、', 0x8141}, {U'。', 0x8142}, {U'，', 0x8143}, {U'．', 0x8144}, {U'・', 0x8145},
    {U'：', 0x8146}, {U'；', 0x8147}, {U'？', 0x8148}, {U'！', 0x8149}, {U'゛', 0x814A},
    {U'゜', 0x814B}, {U'｀', 0x814D}, {U'＾', 0x814F}, {U'＿', 0x8151}, {U'ー', 0x815B},
    {U'／', 0x815E}, {U'＼', 0x815F}, {U'～', 0x8160}, {U'｜', 0x8162}, {U'（', 0x8169},
    {U'）', 0x816A}, {U'［', 0x816D}, {U'］', 0x816E}, {U'｛', 0x816F}, {U'｝', 0x8170},
    {U'「', 0x8175}, {U'」', 0x8176}, {U'＋', 0x817B}, {U'－', 0x817C}, {U'＝', 0x8181},
    {U'＜', 0x8183}, {U'＞', 0x8184}, {U'＄', 0x8190}, {U'％', 0x8193}, {U'＃', 0x8194},
    {U'＆', 0x8195}, {U'＊', 0x8196}, {U'＠', 0x8197}, {U'＇', 0xFA56}, {U'＂', 0xFA57},
};

std::string bytesOf(std::uint16_t code) {
    if (code < 0x100)
        return std::string(1, static_cast<char>(code));
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

} // namespace

std::string encodeKanaCp932(char32_t character) {
    for (const Run& run : kRuns) {
        if (character >= run.first && character <= run.last)
            return bytesOf(static_cast<std::uint16_t>(run.code + (character - run.first)));
    }
    for (const Single& single : kSingles) {
        if (single.character == character)
            return bytesOf(single.code);
    }
    return {};
}

char32_t decodeKanaCp932(std::string_view bytes) {
    std::uint16_t code = 0;
    if (bytes.size() == 1)
        code = static_cast<unsigned char>(bytes[0]);
    else if (bytes.size() == 2 && isCp932LeadByte(static_cast<unsigned char>(bytes[0])))
        code = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                          static_cast<unsigned char>(bytes[1]));
    else
        return 0;
    for (const Run& run : kRuns) {
        const std::uint16_t lastCode =
            static_cast<std::uint16_t>(run.code + (run.last - run.first));
        if (code >= run.code && code <= lastCode)
            return run.first + (code - run.code);
    }
    for (const Single& single : kSingles) {
        if (single.code == code)
            return single.character;
    }
    return 0;
}

} // namespace telvane
