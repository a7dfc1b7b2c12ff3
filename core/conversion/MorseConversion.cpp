#include "core/conversion/MorseConversion.h"

#include "core/codetable/CodeTable.h"
#include "core/codetable/LoadedTable.h"
#include "core/conversion/OperatorForms.h"

#include <algorithm>
#include <iterator>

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

bool isHalfWidthByte(const std::string& c) {
    // Half-width kana are the single bytes A1 to DF in code page 932.
    return c.size() == 1 && static_cast<unsigned char>(c[0]) >= 0xA1 &&
           static_cast<unsigned char>(c[0]) <= 0xDF;
}

// One code after the space that stands before each.
void appendCode(std::string& morse, const std::string& code) {
    morse += ' ';
    morse += code;
}

// The codes of the character of `count` elements at element `first`; a
// character without any leaves its space alone and is told to `skipped`.
void appendCodes(std::string& morse, const std::vector<std::string>& codes, std::size_t first,
                 std::size_t count, const SkippedCharacter& skipped) {
    if (codes.empty()) {
        morse += ' ';
        if (skipped)
            skipped(first, count);
    }
    for (const std::string& code : codes)
        appendCode(morse, code);
}

// Text to Morse over the characters as charactersOf groups them, the pairs
// found on the way. A character with an entry of its own is sent with it; the
// rest go through the operator's forms. `get(i)` gives element i
// of n; the text is walked once, without a list of its characters.
template <typename Get>
std::string textToMorseOf(std::size_t n, Get get, const TableLookup& lookup,
                          const SkippedCharacter& skipped = {}) {
    std::string morse;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string c(get(i));
        if (isHalfWidthByte(c) && i + 1 < n) {
            const std::string next(get(i + 1));
            if (isHalfWidthPair(c, next) && !hasEntry(c, lookup) && !hasEntry(next, lookup)) {
                appendCodes(morse, characterCodes({c, next}, lookup), i, 2, skipped);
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
                appendCode(morse, code);
                continue;
            }
        }
        appendCodes(morse, characterCodes({c}, lookup), i, 1, skipped);
    }
    return morse;
}

// The codes of the character at element i of n in one table, as textToMorseOf
// finds them, and how many elements it takes (a half-width pair takes two);
// none when the table lacks it.
template <typename Get>
std::vector<std::string> codesAt(std::size_t i, std::size_t n, const Get& get,
                                 const TableLookup& lookup, std::size_t& taken) {
    const std::string c(get(i));
    taken = 1;
    if (isHalfWidthByte(c) && i + 1 < n) {
        const std::string next(get(i + 1));
        if (isHalfWidthPair(c, next) && !hasEntry(c, lookup) && !hasEntry(next, lookup)) {
            taken = 2;
            return characterCodes({c, next}, lookup);
        }
    }
    if (isOneCp932Character(c)) {
        if (std::string code = lookup(c, ByCharacter); !code.empty())
            return {std::move(code)};
    }
    return characterCodes({c}, lookup);
}

// The code of elements from to end written as the letters of one sign: the
// codes of its characters, each an entry of its own, without gaps (ホレ gives
// -･･---). Empty when a character has no entry or the code outgrows a sign.
template <typename Get>
std::string signWordCode(std::size_t from, std::size_t end, const Get& get,
                         const TableLookup& lookup) {
    std::string code;
    for (std::size_t i = from; i < end; ++i) {
        const std::string c(get(i));
        if (!isOneCp932Character(c))
            return {};
        const std::string part = lookup(c, ByCharacter);
        if (part.empty())
            return {};
        code += part;
        if (code.size() > std::size_t(kMaxSymbols))
            return {};
    }
    return code;
}

// The names operators give the signs that switch, their letters run together:
// ホレ and ラタ in Wabun (in hiragana too), KA or CT and AR
// in the Latin alphabet. Another word of the same code (マヨ is -･･- --, ホレ
// -･･ ---) is a word, sent as its letters.
bool isSignName(std::string_view word) {
    static constexpr std::string_view kNames[] = {
        "\x83\x7A\x83\x8C", // ホレ
        "\x83\x89\x83\x5E", // ラタ
        "\x82\xD9\x82\xEA", // ほれ
        "\x82\xE7\x82\xBD", // らた
        "KA",
        "CT",
        "AR",
    };
    return std::find(std::begin(kNames), std::end(kNames), word) != std::end(kNames);
}

TableInUse otherTable(TableInUse inUse) {
    return inUse == TableInUse::Selected ? TableInUse::Switch : TableInUse::Selected;
}

// The sign that leaves `inUse` for the other table.
const std::string& signLeaving(TableInUse inUse, const SwitchTable& switchTable) {
    return inUse == TableInUse::Selected ? switchTable.startSign : switchTable.endSign;
}

// Text to Morse with a switch table (see SwitchTable).
template <typename Get>
std::string textToMorseSwitching(std::size_t n, Get get, const TableLookup& selected,
                                 const SwitchTable& switchTable,
                                 const SkippedCharacter& skipped = {}) {
    std::string morse;
    TableInUse inUse = TableInUse::Selected;
    bool runOpen = false; // a character went in the switch table since it was entered
    auto sendSign = [&](const std::string& sign, TableInUse next) {
        appendCode(morse, sign);
        inUse = next;
        runOpen = false;
    };
    auto lookupOf = [&](TableInUse table) -> const TableLookup& {
        return table == TableInUse::Selected ? selected : switchTable.lookup;
    };
    for (std::size_t i = 0; i < n;) {
        if (get(i) == " ") {
            morse += ' ';
            ++i;
            continue;
        }
        if (i == 0 || get(i - 1) == " ") {
            std::size_t end = i + 1;
            while (end < n && get(end) != " ")
                ++end;
            std::string word;
            for (std::size_t k = i; k < end && word.size() <= 4; ++k)
                word += get(k);
            if (end - i >= 2 && isSignName(word)) {
                const std::string code = signWordCode(i, end, get, switchTable.lookup);
                if (!code.empty() &&
                    (code == switchTable.startSign || code == switchTable.endSign)) {
                    sendSign(code, code == switchTable.startSign ? TableInUse::Switch
                                                                 : TableInUse::Selected);
                    i = end;
                    continue;
                }
            }
        }
        // Most characters have an entry of their own in the table in use (a
        // half-width pair is taken only when its kana has none).
        if (const std::string c(get(i)); isOneCp932Character(c)) {
            if (std::string code = lookupOf(inUse)(c, ByCharacter); !code.empty()) {
                appendCode(morse, code);
                runOpen = runOpen || inUse == TableInUse::Switch;
                ++i;
                continue;
            }
        }
        std::size_t taken = 1;
        std::vector<std::string> codes = codesAt(i, n, get, lookupOf(inUse), taken);
        if (codes.empty()) {
            std::size_t otherTaken = 1;
            std::vector<std::string> otherCodes =
                codesAt(i, n, get, lookupOf(otherTable(inUse)), otherTaken);
            if (!otherCodes.empty()) {
                sendSign(signLeaving(inUse, switchTable), otherTable(inUse));
                codes = std::move(otherCodes);
                taken = otherTaken;
            }
        }
        appendCodes(morse, codes, i, taken, skipped);
        runOpen = runOpen || (!codes.empty() && inUse == TableInUse::Switch);
        i += taken;
    }
    if (inUse == TableInUse::Switch && runOpen)
        appendCode(morse, switchTable.endSign);
    return morse;
}

bool switches(const SwitchTable* switchTable) {
    return switchTable && switchTable->canSwitch();
}

template <typename ForEach>
std::string morseToTextOf(ForEach forEach, const TableLookup& lookup,
                          const SwitchTable* switchTable = nullptr,
                          TableInUse* inUsePtr = nullptr) {
    if (!switches(switchTable))
        switchTable = nullptr;
    TableInUse inUse = switchTable && inUsePtr ? *inUsePtr : TableInUse::Selected;
    std::string result;
    std::string pending;
    bool pendingMatchable = true;
    bool pendingEmpty = true;
    auto flush = [&] {
        if (pendingMatchable && switchTable &&
            (pending == switchTable->startSign || pending == switchTable->endSign)) {
            result += ' '; // the sign's place
            inUse = pending == switchTable->startSign ? TableInUse::Switch : TableInUse::Selected;
        } else if (pendingMatchable) {
            result += inUse == TableInUse::Switch ? switchTable->lookup(pending, ByCode)
                                                  : lookup(pending, ByCode);
        }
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
    if (inUsePtr)
        *inUsePtr = inUse;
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

bool SwitchTable::canSwitch() const {
    return lookup && !startSign.empty() && !endSign.empty() && startSign != endSign;
}

std::vector<SignClash> signClashes(const TableLookup& selected, const SwitchTable& switchTable) {
    std::vector<SignClash> clashes;
    for (const std::string& sign : {switchTable.startSign, switchTable.endSign})
        if (std::string character = selected(sign, ByCode); !character.empty())
            clashes.push_back({std::move(character), sign});
    return clashes;
}

SwitchTable switchTableOf(const LoadedTable& table) {
    return {[&table](const std::string& key, std::int32_t direction) {
                return table.find(key, direction);
            },
            table.startSign(), table.endSign()};
}

std::string textToMorse(const Cp932Chars& text, const TableLookup& lookup,
                        const SwitchTable* switchTable, const SkippedCharacter& skipped) {
    const auto get = [&](std::size_t i) -> const std::string& { return text[i]; };
    if (switches(switchTable))
        return textToMorseSwitching(text.size(), get, lookup, *switchTable, skipped);
    return textToMorseOf(text.size(), get, lookup, skipped);
}

std::string textToMorseOfText(std::string_view text, const TableLookup& lookup,
                              const SwitchTable* switchTable) {
    const std::vector<std::size_t> starts = characterStarts(text);
    const auto get = [&](std::size_t i) {
        return text.substr(starts[i], starts[i + 1] - starts[i]);
    };
    if (switches(switchTable))
        return textToMorseSwitching(starts.size() - 1, get, lookup, *switchTable);
    return textToMorseOf(starts.size() - 1, get, lookup);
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

std::vector<std::string> typedCharacterCodes(const Cp932Chars& typed, const TableLookup& lookup,
                                             const SwitchTable* switchTable, TableInUse& inUse) {
    if (!switches(switchTable))
        return typedCharacterCodes(typed, lookup);
    auto lookupOf = [&](TableInUse table) -> const TableLookup& {
        return table == TableInUse::Selected ? lookup : switchTable->lookup;
    };
    if (std::vector<std::string> codes = typedCharacterCodes(typed, lookupOf(inUse));
        !codes.empty())
        return codes;
    std::vector<std::string> codes = typedCharacterCodes(typed, lookupOf(otherTable(inUse)));
    if (codes.empty())
        return codes;
    codes.insert(codes.begin(), signLeaving(inUse, *switchTable));
    inUse = otherTable(inUse);
    return codes;
}

std::string morseToText(const Cp932Chars& morse, const TableLookup& lookup,
                        const SwitchTable* switchTable) {
    return morseToTextOf(
        [&](auto&& f) {
            for (const std::string& c : morse)
                f(std::string_view(c));
        },
        lookup, switchTable);
}

std::string morseToTextOfText(std::string_view morse, const TableLookup& lookup,
                              const SwitchTable* switchTable, TableInUse* inUse) {
    return morseToTextOf([&](auto&& f) { forEachCp932(morse, f); }, lookup, switchTable, inUse);
}

TableLookup tableLookup(const CodeTable& table) {
    return [&table](const std::string& key, std::int32_t direction) {
        std::string result;
        table.findEntry(key, direction, result);
        return result;
    };
}

bool hasSymbols(std::string_view morse) {
    return morse.find_first_of(std::string{kDot, kDash}) != std::string_view::npos;
}

} // namespace telvane
