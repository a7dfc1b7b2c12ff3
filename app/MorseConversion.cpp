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

} // namespace

std::string TextToMorse(const Cp932Chars& text, const TableLookup& lookup) {
    std::string morse;
    for (const Cp932Chars& character : Characters(text, lookup)) {
        if (character.front() == " ") {
            morse += ' ';
            continue;
        }
        const std::vector<std::string> codes = CharacterCodes(character, lookup);
        if (codes.empty())
            morse += ' ';
        for (const std::string& code : codes) {
            morse += ' ';
            morse += code;
        }
    }
    return morse;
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
    for (const std::string& c : morse) {
        if (c != " ") {
            pending += c;
            pendingMatchable = pendingMatchable && !c.empty();
            pendingEmpty = false;
        } else if (!pendingEmpty) {
            flush();
        } else {
            result += ' ';
        }
    }
    if (!pendingEmpty)
        flush();
    return result;
}

TableLookup OpenTableLookup() {
    return [](const std::string& key, std::int32_t direction) {
        std::string result;
        FindEntry(key, direction, result);
        return result;
    };
}

} // namespace telvane
