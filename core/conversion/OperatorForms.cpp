#include "core/conversion/OperatorForms.h"

#include "core/codetable/CodeTable.h"
#include "core/conversion/KanaCp932.h"

#include <string_view>

namespace telvane {
namespace {

constexpr char32_t kVoicedMark = U'゛';     // U+309B, the mark as a character of its own
constexpr char32_t kSemiVoicedMark = U'゜'; // U+309C

// Characters and, at the same position, what they become.
struct Pairs {
    std::u32string_view from;
    std::u32string_view to;
};

constexpr Pairs kVoiced{U"ガギグゲゴザジズゼゾダヂヅデドバビブベボヴ"
                        U"がぎぐげござじずぜぞだぢづでどばびぶべぼ",
                        U"カキクケコサシスセソタチツテトハヒフヘホウ"
                        U"かきくけこさしすせそたちつてとはひふへほ"};
constexpr Pairs kSemiVoiced{U"パピプペポぱぴぷぺぽ", U"ハヒフヘホはひふへほ"};
constexpr Pairs kSmall{U"ァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎ",
                       U"アイウエオツヤユヨワカケあいうえおつやゆよわ"};
// U+FF61 to U+FF9F in order.
constexpr std::u32string_view kHalfWidth =
    U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    U"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
constexpr char32_t kHalfWidthFirst = U'｡';
constexpr char32_t kHalfWidthKanaFirst = U'ｦ';
constexpr char32_t kHalfWidthKanaLast = U'ﾝ';
constexpr char32_t kHalfWidthVoicedMark = U'ﾞ';
constexpr char32_t kHalfWidthSemiVoicedMark = U'ﾟ';
static_assert(kHalfWidth.size() == U'ﾟ' - U'｡' + 1);
static_assert(kVoiced.from.size() == kVoiced.to.size());
static_assert(kSemiVoiced.from.size() == kSemiVoiced.to.size());
static_assert(kSmall.from.size() == kSmall.to.size());

// Full-width ASCII, U+FF01 to U+FF5E, lies 0xFEE0 above ASCII.
constexpr char32_t kFullWidthFirst = U'！';
constexpr char32_t kFullWidthLast = U'～';
constexpr char32_t kFullWidthOffset = 0xFEE0;

// One step of replacement: the characters an operator sends for c, or the empty
// text when there is nothing to replace it with.
std::u32string replacementOf(char32_t c) {
    if (const auto i = kVoiced.from.find(c); i != std::u32string_view::npos)
        return {kVoiced.to[i], kVoicedMark};
    if (const auto i = kSemiVoiced.from.find(c); i != std::u32string_view::npos)
        return {kSemiVoiced.to[i], kSemiVoicedMark};
    if (const auto i = kSmall.from.find(c); i != std::u32string_view::npos)
        return {kSmall.to[i]};
    if (c >= kHalfWidthFirst && c < kHalfWidthFirst + kHalfWidth.size())
        return {kHalfWidth[c - kHalfWidthFirst]};
    if (c >= kFullWidthFirst && c <= kFullWidthLast)
        return {c - kFullWidthOffset};
    return {};
}

// The voiced or semi-voiced kana of base and mark (カ and ゛ give ガ), or 0.
char32_t composedKana(char32_t base, char32_t mark) {
    const Pairs& pairs = mark == kVoicedMark ? kVoiced : kSemiVoiced;
    const auto i = pairs.to.find(base);
    return i == std::u32string_view::npos ? 0 : pairs.from[i];
}

class Expansion {
public:
    explicit Expansion(const TableLookup& lookup) : lookup_(lookup) {}

    // Adds the code of c, or of what replaces it; false when the table lacks c
    // and any replacement of it.
    bool add(char32_t c) {
        if (const std::string bytes = encodeKanaCp932(c); !bytes.empty()) {
            if (std::string code = lookup_(bytes, ByCharacter); !code.empty()) {
                codes_.push_back(std::move(code));
                return true;
            }
        }
        const std::u32string replacement = replacementOf(c);
        if (replacement.empty())
            return false;
        for (char32_t part : replacement) {
            if (!add(part))
                return false;
        }
        return true;
    }

    // The same for a code page 932 character, also one that is not covered
    // by the replacements.
    bool add(const std::string& bytes) {
        if (const char32_t c = decodeKanaCp932(bytes); c != 0)
            return add(c);
        std::string code = bytes.empty() ? std::string() : lookup_(bytes, ByCharacter);
        if (code.empty())
            return false;
        codes_.push_back(std::move(code));
        return true;
    }

    std::vector<std::string> codes() && { return std::move(codes_); }

private:
    const TableLookup& lookup_;
    std::vector<std::string> codes_;
};

bool isHalfWidthKana(char32_t c) {
    return c >= kHalfWidthKanaFirst && c <= kHalfWidthKanaLast;
}

bool isHalfWidthMark(char32_t c) {
    return c == kHalfWidthVoicedMark || c == kHalfWidthSemiVoicedMark;
}

} // namespace

bool isHalfWidthPair(const std::string& first, const std::string& second) {
    return isHalfWidthKana(decodeKanaCp932(first)) && isHalfWidthMark(decodeKanaCp932(second));
}

namespace {

bool addCharacter(Expansion& expansion, const Cp932Chars& character) {
    if (character.size() == 2 && isHalfWidthPair(character[0], character[1])) {
        // ｶﾞ is ガ: sent as ガ when the table has it, else as カ and ゛.
        const char32_t base = replacementOf(decodeKanaCp932(character[0]))[0];
        const char32_t mark = replacementOf(decodeKanaCp932(character[1]))[0];
        if (const char32_t composed = composedKana(base, mark); composed != 0)
            return expansion.add(composed);
        return expansion.add(base) && expansion.add(mark);
    }
    if (character.size() != 1 || character[0].empty())
        return false;
    for (const std::string& part : splitCp932(character[0])) {
        if (!expansion.add(part))
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> characterCodes(const Cp932Chars& character, const TableLookup& lookup) {
    Expansion expansion(lookup);
    if (!addCharacter(expansion, character))
        return {};
    return std::move(expansion).codes();
}

} // namespace telvane
