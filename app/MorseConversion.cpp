#include "MorseConversion.h"

#include "DBEngine.h"
#include "OperatorForms.h"

namespace telvane {

namespace {

bool HasEntry(const std::string& character, const TableLookup& lookup) {
    return !character.empty() && !lookup(character, ByCharacter).empty();
}

// The characters of a text as an operator reads them: one per element, but a
// half-width kana and the half-width mark after it are one (ｶﾞ is ガ) unless the
// table has either of its own.
std::vector<Cp932Chars> Characters(const Cp932Chars& text, const TableLookup& lookup) {
    std::vector<Cp932Chars> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && IsHalfWidthPair(text[i], text[i + 1]) &&
            !HasEntry(text[i], lookup) && !HasEntry(text[i + 1], lookup)) {
            characters.push_back({text[i], text[i + 1]});
            ++i;
        } else {
            characters.push_back({text[i]});
        }
    }
    return characters;
}

bool IsOneCp932Character(const std::string& c) {
    return c.size() == 1 ? !IsCp932LeadByte(static_cast<unsigned char>(c[0]))
                         : c.size() == 2 && IsCp932LeadByte(static_cast<unsigned char>(c[0]));
}

// Text to Morse over the characters as Characters groups them, the pairs
// found on the way. A character with an entry of its own is sent with it; the
// rest go through the operator's forms. `get(i)` gives element i
// of n; the text is walked once, without a list of its characters.
template <typename Get>
std::string TextToMorseOf(std::size_t n, Get get, const TableLookup& lookup) {
    std::string morse;
    auto append = [&](const std::vector<std::string>& codes) {
        if (codes.empty())
            morse += ' ';
        for (const std::string& code : codes) {
            morse += ' ';
            morse += code;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string c(get(i));
        // Half-width kana are the single bytes A1 to DF in code page 932.
        const bool halfWidth = c.size() == 1 && static_cast<unsigned char>(c[0]) >= 0xA1 &&
                               static_cast<unsigned char>(c[0]) <= 0xDF;
        if (halfWidth && i + 1 < n) {
            const std::string next(get(i + 1));
            if (IsHalfWidthPair(c, next) && !HasEntry(c, lookup) && !HasEntry(next, lookup)) {
                append(CharacterCodes({c, next}, lookup));
                ++i;
                continue;
            }
        }
        if (c == " ") {
            morse += ' ';
            continue;
        }
        if (IsOneCp932Character(c)) {
            if (std::string code = lookup(c, ByCharacter); !code.empty()) {
                morse += ' ';
                morse += code;
                continue;
            }
        }
        append(CharacterCodes({c}, lookup));
    }
    return morse;
}

template <typename ForEach> std::string MorseToTextOf(ForEach forEach, const TableLookup& lookup) {
    std::string result;
    std::string pending;
    bool pendingMatchable = true;
    bool pendingEmpty = true;
    auto flush = [&] {
        if (pendingMatchable)
            result += lookup(pending, ByCode);
        pending.clear();
        pendingMatchable = true;
        pendingEmpty = true;
    };
    forEach([&](std::string_view c) {
        if (c != " ") {
            pending += c;
            pendingMatchable = pendingMatchable && !c.empty();
            pendingEmpty = false;
        } else if (!pendingEmpty) {
            flush();
        } else {
            result += ' ';
        }
    });
    if (!pendingEmpty)
        flush();
    return result;
}

// Where each character of a code page 932 text begins, and its end.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    ForEachCp932(
        text, [&](std::string_view c) { starts.push_back(std::size_t(c.data() - text.data())); });
    starts.push_back(text.size());
    return starts;
}

} // namespace

std::string TextToMorse(const Cp932Chars& text, const TableLookup& lookup) {
    return TextToMorseOf(
        text.size(), [&](std::size_t i) -> const std::string& { return text[i]; }, lookup);
}

std::string TextToMorseOfText(std::string_view text, const TableLookup& lookup) {
    const std::vector<std::size_t> starts = CharacterStarts(text);
    return TextToMorseOf(
        starts.size() - 1,
        [&](std::size_t i) { return text.substr(starts[i], starts[i + 1] - starts[i]); }, lookup);
}

std::vector<std::string> TypedCharacterCodes(const Cp932Chars& typed, const TableLookup& lookup) {
    std::string whole;
    bool representable = !typed.empty();
    for (const std::string& c : typed) {
        representable = representable && !c.empty();
        whole += c;
    }
    if (representable) {
        if (std::string code = lookup(whole, ByCharacter); !code.empty())
            return {std::move(code)};
    }
    // Several characters at once (a pasted text) are looked up only as a whole.
    const bool oneCharacter =
        typed.size() == 1 || (typed.size() == 2 && IsHalfWidthPair(typed[0], typed[1]));
    if (!oneCharacter)
        return {};
    std::vector<std::string> codes;
    for (const Cp932Chars& character : Characters(typed, lookup)) {
        for (std::string& code : CharacterCodes(character, lookup))
            codes.push_back(std::move(code));
    }
    return codes;
}

std::string MorseToText(const Cp932Chars& morse, const TableLookup& lookup) {
    return MorseToTextOf(
        [&](auto&& f) {
            for (const std::string& c : morse)
                f(std::string_view(c));
        },
        lookup);
}

std::string MorseToTextOfText(std::string_view morse, const TableLookup& lookup) {
    return MorseToTextOf([&](auto&& f) { ForEachCp932(morse, f); }, lookup);
}

TableLookup OpenTableLookup() {
    return [](const std::string& key, std::int32_t direction) {
        std::string result;
        FindEntry(key, direction, result);
        return result;
    };
}

} // namespace telvane
