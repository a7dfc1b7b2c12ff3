#include "MorseConversion.h"

#include "DBEngine.h"

namespace telvane {

namespace {

// Both conversions walk the characters once; forEach calls its argument with
// each character as a string_view (an empty one: no code page 932 form).
template <typename ForEach> std::string TextToMorseOf(ForEach forEach, const TableLookup& lookup) {
    std::string morse;
    std::string key;
    forEach([&](std::string_view c) {
        if (c == " ") {
            morse += ' ';
            return;
        }
        morse += ' ';
        if (!c.empty()) {
            key.assign(c);
            morse += lookup(key, ByCharacter);
        }
    });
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

auto EachOf(const Cp932Chars& chars) {
    return [&chars](auto&& f) {
        for (const std::string& c : chars)
            f(std::string_view(c));
    };
}

auto EachOf(std::string_view text) {
    return [text](auto&& f) { ForEachCp932(text, f); };
}

} // namespace

std::string TextToMorse(const Cp932Chars& text, const TableLookup& lookup) {
    return TextToMorseOf(EachOf(text), lookup);
}

std::string TextToMorse(std::string_view text, const TableLookup& lookup) {
    return TextToMorseOf(EachOf(text), lookup);
}

std::string MorseToText(const Cp932Chars& morse, const TableLookup& lookup) {
    return MorseToTextOf(EachOf(morse), lookup);
}

std::string MorseToText(std::string_view morse, const TableLookup& lookup) {
    return MorseToTextOf(EachOf(morse), lookup);
}

TableLookup OpenTableLookup() {
    return [](const std::string& key, std::int32_t direction) {
        std::string result;
        FindEntry(key, direction, result);
        return result;
    };
}

} // namespace telvane
