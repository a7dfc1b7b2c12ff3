#include "core/codetable/EditorTable.h"

#include "core/codetable/CodeTable.h"
#include "core/seams/Messages.h"

namespace telvane {

EditorTable::Outcome EditorTable::add(const std::string& character, const std::string& typed) {
    if (character.empty())
        return Outcome::EmptyCharacter;
    if (typed.empty())
        return Outcome::EmptyCode;
    const std::optional<std::string> symbols = symbolsOfCode(typed);
    if (!symbols)
        return Outcome::InvalidCode;
    const std::string& code = *symbols;
    for (int r = 1; r <= rowCount(); ++r) {
        if (row(r).character == character) {
            current_ = r;
            return Outcome::CharacterTaken;
        }
        if (row(r).code == code) {
            current_ = r;
            return Outcome::CodeTaken;
        }
    }
    if (hasEntries())
        rows_.emplace_back();
    const int n = rowCount();
    rows_.back() = {std::to_string(n), character, code};
    current_ = n;
    modified_ = true;
    return Outcome::Done;
}

EditorTable::Outcome EditorTable::modify(const std::string& character, const std::string& typed) {
    if (character.empty())
        return Outcome::EmptyCharacter;
    if (typed.empty())
        return Outcome::EmptyCode;
    const std::optional<std::string> symbols = symbolsOfCode(typed);
    if (!symbols)
        return Outcome::InvalidCode;
    EditorRow& row = rows_.at(static_cast<std::size_t>(current_ - 1));
    row.character = character;
    row.code = *symbols;
    modified_ = true;
    return Outcome::Done;
}

void EditorTable::remove() {
    modified_ = modified_ || hasEntries() || rows_.front() != EditorRow{};
    if (rowCount() == 1) {
        rows_.front() = {};
        return;
    }
    rows_.erase(rows_.begin() + (current_ - 1));
    for (int r = current_; r <= rowCount(); ++r)
        rows_[static_cast<std::size_t>(r - 1)].number = std::to_string(r);
    if (current_ > rowCount())
        current_ = rowCount();
}

bool EditorTable::setCurrent(int r) {
    if (r < 1 || r > rowCount())
        return false;
    current_ = r;
    return true;
}

bool EditorTable::save(CodeTable& table, const std::string& path, const std::string& startSign,
                       const std::string& endSign) const {
    if (table.isOpen())
        table.close();
    if (table.create(path))
        return false;
    struct Dropper { // a save cut short by an error leaves the old file
        CodeTable& table;
        ~Dropper() { table.drop(); }
    } dropper{table};
    table.appendEntry(makeEntry("", startSign));
    table.appendEntry(makeEntry("", endSign));
    for (const EditorRow& row : rows_)
        table.appendEntry(makeEntry(row.character, row.code));
    return !table.commit();
}

std::optional<EditorTable::Loaded> EditorTable::load(CodeTable& table, const std::string& path) {
    if (table.isOpen())
        table.close();
    if (table.open(path))
        return std::nullopt;
    struct Closer {
        CodeTable& table;
        ~Closer() { table.close(); }
    } closer{table};
    const std::int32_t count = table.entryCount();
    if (count > kMaxEditorRows + 2) {
        showMessage("ファイル読込エラー\n" + path + " は項目が多すぎて開けません。", "CWDataBase",
                    MessageIcon::Warning);
        return std::nullopt;
    }
    std::vector<EditorRow> rows(static_cast<std::size_t>(std::max(count - 2, 1)));
    Loaded loaded;
    for (std::int32_t n = 1; n <= count; ++n) {
        CodeEntry entry;
        table.readEntry(entry, n);
        if (n == 1)
            loaded.startSign = entryCode(entry);
        else if (n == 2)
            loaded.endSign = entryCode(entry);
        else
            rows[static_cast<std::size_t>(n - 3)] = {std::to_string(n - 2), entryCharacter(entry),
                                                     entryCode(entry)};
    }
    rows_ = std::move(rows);
    current_ = std::min(current_, rowCount());
    modified_ = false;
    return loaded;
}

} // namespace telvane
