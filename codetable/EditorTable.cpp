/*
 * Holds the editor's rows in memory and moves them to and from a table file through the
 * process-wide table. Rows and current_ count from 1, and one blank row stands for an empty table.
 * In the file the start and end signs come first, so row r is record r + 2. Save and Load both
 * close a table left open before using their own.
 */
#include "EditorTable.h"

#include "DBEngine.h"
#include "Messages.h"

namespace telvane {

EditorTable::Outcome EditorTable::Register(const std::string& character, const std::string& code) {
    if (character.empty())
        return Outcome::EmptyCharacter;
    if (code.empty())
        return Outcome::EmptyCode;
    // The first row that shares either half decides the outcome and becomes current, so the caller
    // can point at it; its character is compared before its code.
    for (int r = 1; r <= RowCount(); ++r) {
        if (Row(r).character == character) {
            current_ = r;
            return Outcome::CharacterTaken;
        }
        if (Row(r).code == code) {
            current_ = r;
            return Outcome::CodeTaken;
        }
    }
    // Without entries, the blank row is filled in rather than a second one added.
    if (HasEntries())
        rows_.emplace_back();
    const int n = RowCount();
    rows_.back() = {std::to_string(n), character, code};
    current_ = n;
    return Outcome::Done;
}

EditorTable::Outcome EditorTable::Modify(const std::string& character, const std::string& code) {
    if (character.empty())
        return Outcome::EmptyCharacter;
    if (code.empty())
        return Outcome::EmptyCode;
    // at() throws if current_ is outside the rows, instead of writing out of bounds.
    EditorRow& row = rows_.at(static_cast<std::size_t>(current_ - 1));
    row.character = character;
    row.code = code;
    return Outcome::Done;
}

void EditorTable::Delete() {
    // The last row is blanked, not erased, which keeps rows_ from becoming empty.
    if (RowCount() == 1) {
        rows_.front() = {};
        return;
    }
    rows_.erase(rows_.begin() + (current_ - 1));
    // Later rows move up and are renumbered: deleting row 2 of 3 turns row 3 into row 2, which is
    // then current. Deleting row 3 itself moves current_ back to 2.
    for (int r = current_; r <= RowCount(); ++r)
        rows_[static_cast<std::size_t>(r - 1)].number = std::to_string(r);
    if (current_ > RowCount())
        current_ = RowCount();
}

bool EditorTable::SetCurrent(int r) {
    if (r < 1 || r > RowCount())
        return false;
    current_ = r;
    return true;
}

bool EditorTable::Save(const std::string& path, const std::string& startSign,
                       const std::string& endSign) const {
    if (TableIsOpen())
        CloseTable();
    if (CreateTable(path))
        return false;
    struct Dropper { // a save cut short by an error leaves the old file
        ~Dropper() { DropTable(); }
    } dropper;
    AppendEntry(MakeEntry("", startSign));
    AppendEntry(MakeEntry("", endSign));
    for (const EditorRow& row : rows_)
        AppendEntry(MakeEntry(row.character, row.code));
    // True means saved here, the reverse of the table functions, where true means failed.
    return !CommitTable();
}

std::optional<EditorTable::Loaded> EditorTable::Load(const std::string& path) {
    if (TableIsOpen())
        CloseTable();
    if (OpenTable(path))
        return std::nullopt;
    struct Closer {
        ~Closer() { CloseTable(); }
    } closer;
    const std::int32_t count = EntryCount();
    // Checked before the rows are allocated; the 2 allows for the sign records.
    if (count > kMaxEditorRows + 2) {
        ShowMessage("ファイル読込エラー\n" + path + " は項目が多すぎて開けません。", "CWDataBase",
                    MessageIcon::Warning);
        return std::nullopt;
    }
    // A file of 5 records gives 3 rows, record 5 filling rows[2] with number "3"; one of 2 or
    // fewer still gives a blank row. Filling a local vector leaves rows_ untouched if a read
    // throws.
    std::vector<EditorRow> rows(static_cast<std::size_t>(std::max(count - 2, 1)));
    Loaded loaded;
    for (std::int32_t n = 1; n <= count; ++n) {
        CodeEntry entry;
        ReadEntry(entry, n);
        if (n == 1)
            loaded.startSign = EntryCode(entry);
        else if (n == 2)
            loaded.endSign = EntryCode(entry);
        else
            rows[static_cast<std::size_t>(n - 3)] = {std::to_string(n - 2), EntryCharacter(entry),
                                                     EntryCode(entry)};
    }
    rows_ = std::move(rows);
    // The current row keeps its position unless the loaded table is shorter.
    current_ = std::min(current_, RowCount());
    return loaded;
}

} // namespace telvane
