#include "MorseConversion.h"

#include "CodeTable.h"
#include "OperatorForms.h"

namespace telvane {

namespace {

bool hasEntry(const std::string& character, const TableLookup& lookup) {
    return !character.empty() && !lookup(character, ByCharacter).empty();
}

// The characters of a text as an operator reads them: one per element, but a
// half-width kana and the half-width mark after it are one (ｶﾞ is ガ) unless the
// table has either of its own.
std::vector<Cp932Chars> charactersOf(const Cp932Chars& text, const TableLookup& lookup) {
    std::vector<Cp932Chars> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && isHalfWidthPair(text[i], text[i + 1]) &&
            !hasEntry(text[i], lookup) && !hasEntry(text[i + 1], lookup)) {
            characters.push_back({text[i], text[i + 1]});
            ++i;
        } else {
            characters.push_back({text[i]});
        }
    }
    return characters;
}

bool isOneCp932Character(const std::string& c) {
    return c.size() == 1 ? !isCp932LeadByte(static_cast<unsigned char>(c[0]))
                         : c.size() == 2 && isCp932LeadByte(static_cast<unsigned char>(c[0]));
}

// Text to Morse over the characters as charactersOf groups them, the pairs
// found on the way. A character with an entry of its own is sent with it; the
// rest go through the operator's forms. `get(i)` gives element i
// of n; the text is walked once, without a list of its characters.
template <typename Get>
std::string textToMorseOf(std::size_t n, Get get, const TableLookup& lookup,
                          const SkippedCharacter& skipped = {}) {
    std::string morse;
    auto append = [&](const std::vector<std::string>& codes, std::size_t first,
                      std::size_t count) {
        if (codes.empty()) {
            morse += ' ';
            if (skipped)
                skipped(first, count);
        }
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
            if (isHalfWidthPair(c, next) && !hasEntry(c, lookup) && !hasEntry(next, lookup)) {
                append(characterCodes({c, next}, lookup), i, 2);
                ++i;
                continue;
            }
        }
        if (c == " ") {
            morse += ' ';
            continue;
        }
        if (isOneCp932Character(c)) {
            if (std::string code = lookup(c, ByCharacter); !code.empty()) {
                morse += ' ';
                morse += code;
                continue;
            }
        }
        append(characterCodes({c}, lookup), i, 1);
    }
    return morse;
}

template <typename ForEach> std::string morseToTextOf(ForEach forEach, const TableLookup& lookup) {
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
std::vector<std::size_t> characterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    forEachCp932(
        text, [&](std::string_view c) { starts.push_back(std::size_t(c.data() - text.data())); });
    starts.push_back(text.size());
    return starts;
}

} // namespace

std::string textToMorse(const Cp932Chars& text, const TableLookup& lookup) {
    return textToMorseOf(
        text.size(), [&](std::size_t i) -> const std::string& { return text[i]; }, lookup);
}

std::string textToMorse(const Cp932Chars& text, const TableLookup& lookup,
                        const SkippedCharacter& skipped) {
    return textToMorseOf(
        text.size(), [&](std::size_t i) -> const std::string& { return text[i]; }, lookup,
        skipped);
}

std::string textToMorseOfText(std::string_view text, const TableLookup& lookup) {
    const std::vector<std::size_t> starts = characterStarts(text);
    return textToMorseOf(
        starts.size() - 1,
        [&](std::size_t i) { return text.substr(starts[i], starts[i + 1] - starts[i]); }, lookup);
}

std::vector<std::string> typedCharacterCodes(const Cp932Chars& typed, const TableLookup& lookup) {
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
        typed.size() == 1 || (typed.size() == 2 && isHalfWidthPair(typed[0], typed[1]));
    if (!oneCharacter)
        return {};
    std::vector<std::string> codes;
    for (const Cp932Chars& character : charactersOf(typed, lookup)) {
        for (std::string& code : characterCodes(character, lookup))
            codes.push_back(std::move(code));
    }
    return codes;
}

std::string morseToText(const Cp932Chars& morse, const TableLookup& lookup) {
    return morseToTextOf(
        [&](auto&& f) {
            for (const std::string& c : morse)
                f(std::string_view(c));
        },
        lookup);
}

std::string morseToTextOfText(std::string_view morse, const TableLookup& lookup) {
    return morseToTextOf([&](auto&& f) { forEachCp932(morse, f); }, lookup);
}

TableLookup tableLookup(const CodeTable& table) {
    return [&table](const std::string& key, std::int32_t direction) {
        std::string result;
        table.findEntry(key, direction, result);
        return result;
    };
}

} // namespace telvane
