#pragma once
// The bundled English table, read once, as the tests of the reception engine
// decode with it (the test target defines TELVANE_TABLES_DIR).

#include "core/codetable/LoadedTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace telvane::test {

inline std::shared_ptr<const LoadedTable> englishTable() {
    static const std::shared_ptr<const LoadedTable> table = [] {
        auto loaded = std::make_shared<LoadedTable>();
        EXPECT_TRUE(loaded->load(TELVANE_TABLES_DIR "/ENGLISH.CWD"));
        return loaded;
    }();
    return table;
}

} // namespace telvane::test
