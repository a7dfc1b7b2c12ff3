/*
 * Keeps one CodeTableFile for the whole process and offers it as free functions. Table() reaches
 * it in any state, for opening, closing and queries, while the entry functions use OpenedTable(),
 * which throws when nothing is open. Callers therefore open or create first, and finish a created
 * table with CommitTable or CloseTable to keep it, or DropTable to give it up.
 */
#include "DBEngine.h"

#include "Messages.h"

#include <algorithm>
#include <limits>

namespace telvane {
namespace {

// Constructed on the first call, so it does not depend on the order in which other files' globals
// are initialised.
CodeTableFile& Table() {
    static CodeTableFile table;
    return table;
}

CodeTableFile& OpenedTable() {
    if (!Table().IsOpen())
        throw TableStreamError("コードテーブルが開かれていません");
    return Table();
}

} // namespace

bool OpenTable(const std::string& fileName) {
    if (Table().Open(fileName))
        return false;
    ShowMessage("ファイル読込エラー", "CWDataBase", MessageIcon::Warning);
    return true;
}

bool CreateTable(const std::string& fileName) {
    if (Table().Create(fileName))
        return false;
    ShowMessage("ファイル作成エラー", "CW DataBase", MessageIcon::Warning);
    return true;
}

bool CommitTable() {
    // Taken before the commit, because the failure message still needs the path afterwards.
    const std::string path = Table().Path();
    if (Table().Commit())
        return false;
    ShowMessage("ストリーム書き込みエラー\n" + path + " に書き込めませんでした（" +
                    Table().CommitError() + "）。元の内容はそのまま残っています。",
                "CW DataBase", MessageIcon::Warning);
    return true;
}

void DropTable() {
    Table().Close();
}

TableFailure TableOpenFailure() {
    return Table().Failure();
}

void CloseTable() {
    // Only a created table has collected entries to write; an opened one is just closed.
    if (Table().IsCreating())
        CommitTable();
    Table().Close();
}

bool TableIsOpen() {
    return Table().IsOpen();
}

std::int32_t EntryCount() {
    // The minimum is taken in 64 bits, so the cast cannot wrap a larger count.
    return static_cast<std::int32_t>(std::min<std::int64_t>(
        OpenedTable().RecordCount(), std::numeric_limits<std::int32_t>::max()));
}

void ReadEntry(CodeEntry& entry, std::int32_t n) {
    entry = EntryFromRecord(OpenedTable().ReadRecord(n));
}

void AppendEntry(CodeEntry entry) {
    OpenedTable().AppendRecord(MakeRecord(entry));
}

void FindEntry(const std::string& key, std::int32_t direction, std::string& result) {
    result = OpenedTable().Find(key, direction == ByCode ? FindDirection::ByCode
                                                         : FindDirection::ByCharacter);
}

} // namespace telvane
