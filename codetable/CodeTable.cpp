#include "CodeTable.h"

#include "Messages.h"

#include <algorithm>
#include <limits>

namespace telvane {
namespace {

CodeTableFile& table() {
    static CodeTableFile table;
    return table;
}

CodeTableFile& openedTable() {
    if (!table().isOpen())
        throw TableStreamError("コードテーブルが開かれていません");
    return table();
}

} // namespace

bool openTable(const std::string& fileName) {
    if (table().open(fileName))
        return false;
    showMessage("ファイル読込エラー", "CWDataBase", MessageIcon::Warning);
    return true;
}

bool createTable(const std::string& fileName) {
    if (table().create(fileName))
        return false;
    showMessage("ファイル作成エラー", "CW DataBase", MessageIcon::Warning);
    return true;
}

bool commitTable() {
    const std::string path = table().path();
    if (table().commit())
        return false;
    showMessage("ストリーム書き込みエラー\n" + path + " に書き込めませんでした（" +
                    table().commitError() + "）。元の内容はそのまま残っています。",
                "CW DataBase", MessageIcon::Warning);
    return true;
}

void dropTable() {
    table().close();
}

TableFailure tableOpenFailure() {
    return table().failure();
}

void closeTable() {
    if (table().isCreating())
        commitTable();
    table().close();
}

bool tableIsOpen() {
    return table().isOpen();
}

std::int32_t entryCount() {
    return static_cast<std::int32_t>(std::min<std::int64_t>(
        openedTable().recordCount(), std::numeric_limits<std::int32_t>::max()));
}

void readEntry(CodeEntry& entry, std::int32_t n) {
    entry = entryFromRecord(openedTable().readRecord(n));
}

void appendEntry(CodeEntry entry) {
    openedTable().appendRecord(makeRecord(entry));
}

void findEntry(const std::string& key, std::int32_t direction, std::string& result) {
    result = openedTable().find(key, direction == ByCode ? FindDirection::ByCode
                                                         : FindDirection::ByCharacter);
}

} // namespace telvane
