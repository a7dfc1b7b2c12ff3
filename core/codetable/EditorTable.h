#pragma once
// The entries of the table editor as its grid shows them: data rows counted
// from 1, each with its number, character and code text (code page 932). There
// is always at least one data row; a table without entries is one row whose
// number is empty, the placeholder. Whether the table holds entries is decided
// by that one test: the number of row 1 is empty or not.

#include <optional>
#include <string>
#include <vector>

namespace telvane {

class CodeTable;

struct EditorRow {
    std::string number;
    std::string character;
    std::string code;
    bool operator==(const EditorRow&) const = default;
};

class EditorTable {
public:
    // A file with more entries is refused by load: no table of a character set
    // comes near, and the grid would take the memory of the machine.
    static constexpr int kMaxEditorRows = 1 << 20;

    EditorTable() : rows_(1) {}

    enum class Outcome { Done, EmptyCharacter, EmptyCode, InvalidCode, CharacterTaken, CodeTaken };

    // Adds an entry at the end, or into the placeholder. A code is 1 to 8 dots
    // and dashes in any typed form (symbolsOfCode) and is kept as its symbols;
    // any other text is refused as invalid. A character or code
    // that a row already holds (compared byte for byte, row by row, the
    // character before the code) is refused and that row becomes current.
    Outcome add(const std::string& character, const std::string& code);
    // Rewrites the current row's character and code (the code tested as for
    // add); no number, no duplicate test.
    Outcome modify(const std::string& character, const std::string& code);
    // Removes the current row; the rows below move up and are renumbered. The
    // only row becomes the placeholder.
    void remove();

    // Every change of the rows since the table was started, loaded or saved.
    bool modified() const { return modified_; }
    void markSaved() { modified_ = false; }

    bool hasEntries() const { return !rows_.front().number.empty(); }
    int rowCount() const { return static_cast<int>(rows_.size()); } // data rows
    const EditorRow& row(int r) const { return rows_.at(static_cast<std::size_t>(r - 1)); }
    int current() const { return current_; }
    // Rows outside 1 .. rowCount are refused (false).
    bool setCurrent(int r);

    // Writes the table through the table routines: the two signs, then every
    // row in grid order (the placeholder too). The old file is replaced only by
    // a complete new one. False when the file cannot be created or written (the
    // routines have shown their message). Leaves no table open.
    bool save(CodeTable& table, const std::string& path, const std::string& startSign,
              const std::string& endSign) const;

    struct Loaded {
        std::optional<std::string> startSign; // none when the file has no such record
        std::optional<std::string> endSign;
    };
    // Reads a table file into the rows; none when it cannot be opened or holds
    // more than kMaxEditorRows entries (the rows stay as they were). Leaves no
    // table open.
    std::optional<Loaded> load(CodeTable& table, const std::string& path);

private:
    std::vector<EditorRow> rows_;
    int current_ = 1;
    bool modified_ = false;
};

} // namespace telvane
