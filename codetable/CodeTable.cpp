/*
 * Gives table users entry-level access to one CodeTableFile and reports failures in two ways.
 * Opening, creating and committing show a message box and return true on failure, while the entry
 * calls go through opened(), which throws TableStreamError when no table is open. A table made
 * with create() takes entries through appendEntry and is written by commit() or close(); drop()
 * closes it without a commit.
 */
#include "CodeTable.h"

#include "Messages.h"

#include <algorithm>
#include <limits>

namespace telvane {

const CodeTableFile& CodeTable::opened() const {
    if (!file_.isOpen())
        throw TableStreamError("コードテーブルが開かれていません");
    return file_;
}

CodeTableFile& CodeTable::opened() {
    if (!file_.isOpen())
        throw TableStreamError("コードテーブルが開かれていません");
    return file_;
}

bool CodeTable::open(const std::string& fileName) {
    if (file_.open(fileName))
        return false;
    showMessage("ファイル読込エラー\n" + fileName + " を開けませんでした（" + file_.openError() + "）。",
                "CWDataBase", MessageIcon::Warning);
    return true;
}

bool CodeTable::create(const std::string& fileName) {
    if (file_.create(fileName))
        return false;
    showMessage("ファイル作成エラー\n" + fileName + " を作成できませんでした（" + file_.openError() +
                    "）。",
                "CW DataBase", MessageIcon::Warning);
    return true;
}

bool CodeTable::commit() {
    // Copied before the commit, so the message can name the file whatever the commit does to
    // file_.
    const std::string path = file_.path();
    if (file_.commit())
        return false;
    showMessage("ストリーム書き込みエラー\n" + path + " に書き込めませんでした（" +
                    file_.commitError() + "）。元の内容はそのまま残っています。",
                "CW DataBase", MessageIcon::Warning);
    return true;
}

void CodeTable::drop() {
    file_.close();
}

void CodeTable::close() {
    // A failed commit has already shown its message, so its result is not needed and the close
    // goes ahead.
    if (file_.isCreating())
        commit();
    file_.close();
}

std::int32_t CodeTable::entryCount() const {
    // Clamped before narrowing: 3,000,000,000 records give 2,147,483,647 rather than a negative
    // count.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(opened().recordCount(), std::numeric_limits<std::int32_t>::max()));
}

void CodeTable::readEntry(CodeEntry& entry, std::int32_t n) const {
    entry = entryFromRecord(opened().readRecord(n));
}

void CodeTable::appendEntry(CodeEntry entry) {
    opened().appendRecord(makeRecord(entry));
}

void CodeTable::findEntry(const std::string& key, std::int32_t direction,
                          std::string& result) const {
    result = opened().find(key, direction == ByCode ? FindDirection::ByCode
                                                    : FindDirection::ByCharacter);
}

} // namespace telvane
