#include "core/codetable/TableSource.h"

#include "core/codetable/CodeTable.h"
#include "core/codetable/Cp932Text.h"

#include <map>
#include <sstream>

namespace telvane {
namespace {

std::optional<std::string> parseCode(const std::string& text) {
    if (text.empty() || text.size() > kMaxSymbols)
        return std::nullopt;
    std::string code;
    for (char c : text) {
        if (c == '.' || c == kDot)
            code += kDot;
        else if (c == kDash)
            code += kDash;
        else
            return std::nullopt;
    }
    return code;
}

bool isOneCharacter(const std::string& word) {
    if (word.size() == 1)
        return !isCp932LeadByte(static_cast<unsigned char>(word[0]));
    return word.size() == 2 && isCp932LeadByte(static_cast<unsigned char>(word[0]));
}

} // namespace

ParsedSource parseTableSource(const std::vector<std::string>& lines) {
    TableSource table;
    std::vector<SourceDuplicate> duplicates;
    std::map<std::string, int> firstLines;
    bool haveStart = false;
    bool haveEnd = false;
    auto fail = [](int line, std::string message) {
        return ParsedSource{std::nullopt, SourceError{line, std::move(message)}, {}};
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        if (lines[i].find('\0') != std::string::npos)
            return fail(lineNo, "a NUL character");
        std::istringstream words(lines[i]);
        std::string first, code, extra;
        if (!(words >> first) || first.rfind("##", 0) == 0)
            continue;
        if (!(words >> code))
            return fail(lineNo, "a code is missing");
        if (words >> extra)
            return fail(lineNo, "more than a character and a code");
        const std::optional<std::string> symbols = parseCode(code);
        if (!symbols)
            return fail(lineNo, "a code is 1 to 8 of \".\" and \"-\"");
        if (first == "start" || first == "end") {
            bool& have = first == "start" ? haveStart : haveEnd;
            if (have)
                return fail(lineNo, "the " + first + " sign is given twice");
            have = true;
            (first == "start" ? table.startSign : table.endSign) = *symbols;
        } else if (isOneCharacter(first)) {
            const auto [seen, isNew] = firstLines.try_emplace(first, lineNo);
            if (!isNew)
                duplicates.push_back({lineNo, seen->second, first});
            table.entries.push_back(makeEntry(first, *symbols));
        } else {
            return fail(lineNo, "an entry starts with one character");
        }
    }
    if (!haveStart || !haveEnd)
        return fail(static_cast<int>(lines.size()), "the start and end signs are required");
    return ParsedSource{std::move(table), {}, std::move(duplicates)};
}

bool writeTableFile(CodeTable& table, const std::string& path, const TableSource& source) {
    if (table.isOpen())
        table.close();
    if (table.create(path))
        return false;
    try {
        table.appendEntry(makeEntry("", source.startSign));
        table.appendEntry(makeEntry("", source.endSign));
        for (const CodeEntry& entry : source.entries)
            table.appendEntry(entry);
    } catch (...) {
        table.drop();
        throw;
    }
    return !table.commit();
}

} // namespace telvane
