#pragma once
// What the tests of the reception engine read its text with: the bundled
// English table, read once (the test target defines TELVANE_TABLES_DIR), and
// the text's words as the recordings' text is written.

#include "core/codetable/LoadedTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace telvane::test {

inline std::shared_ptr<const LoadedTable> englishTable() {
    static const std::shared_ptr<const LoadedTable> table = [] {
        auto loaded = std::make_shared<LoadedTable>();
        EXPECT_TRUE(loaded->load(TELVANE_TABLES_DIR "/ENGLISH.CWD"));
        return loaded;
    }();
    return table;
}

// Runs of spaces made one, ends trimmed.
inline std::string words(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace telvane::test
