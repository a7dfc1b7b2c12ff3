#include "MorseConversion.h"

#include "DBEngine.h"

namespace telvane {

std::string TextToMorse(const Cp932Chars& text, const TableLookup& lookup) {
    std::string morse;
    for (const std::string& c : text) {
        if (c == " ") {
            morse += ' ';
            continue;
        }
        morse += ' ';
        if (!c.empty())
            morse += lookup(c, ByCharacter);
    }
    return morse;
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
