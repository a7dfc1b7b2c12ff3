#include "core/codetable/CodeTable.h"

#include "core/codetable/LoadedTable.h"
#include "core/seams/Messages.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>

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
    showMessage("ファイル作成エラー\n" + fileName + "：" +
                    tableFailureReason(file_.failure(), file_.commitError()),
                "CW DataBase", MessageIcon::Warning);
    return true;
}

bool CodeTable::commit() {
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
    if (file_.isCreating())
        commit();
    file_.close();
}

std::int32_t CodeTable::entryCount() const {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(opened().recordCount(), std::numeric_limits<std::int32_t>::max()));
}

void CodeTable::readEntry(CodeEntry& entry, std::int32_t n) const {
    entry = entryFromRecord(opened().readRecord(n));
}

std::vector<std::string> CodeTable::signs() const {
    std::vector<std::string> signs;
    const std::int64_t count = opened().recordCount();
    if (count > LoadedTable::kMaxLoadedRecords)
        return signs;
    try {
        for (std::int64_t n = 1; n <= count; ++n)
            signs.push_back(codeText(recordCode(opened().readRecord(n))));
    } catch (const TableStreamError&) {
        return {}; // a table that cannot be read knows no signs
    }
    return signs;
}

void CodeTable::appendEntry(CodeEntry entry) {
    opened().appendRecord(makeRecord(entry));
}

void CodeTable::findEntry(const std::string& key, std::int32_t direction,
                          std::string& result) const {
    result = opened().find(key, direction == ByCode ? FindDirection::ByCode
                                                    : FindDirection::ByCharacter);
}

std::string tableFailureReason(TableFailure failure, const std::string& detail) {
    switch (failure) {
    case TableFailure::None:
        return {};
    case TableFailure::Missing:
        return "ファイルがありません";
    case TableFailure::NotAFile:
        return "ファイルではありません";
    case TableFailure::ReadOnly:
        return "読み取り専用です";
    case TableFailure::InUse:
        return "他のプログラムが書き込み中です";
    case TableFailure::CannotCreate:
        return detail.empty() ? std::string("作成できません") : "作成できません（" + detail + "）";
    case TableFailure::ReadFailed:
        break;
    }
    return "読み込めません";
}

std::optional<std::string> tableSizeDefect(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt; // opening it says what is wrong
    const auto size = static_cast<long long>(info.st_size);
    const long long signs = 2 * kRecordSize;
    if (size < signs)
        return std::to_string(size) + " バイトしかなく、開始・終了符号（" + std::to_string(signs) +
               " バイト）に足りません";
    if (size % kRecordSize != 0)
        return "長さ " + std::to_string(size) + " バイトが " + std::to_string(kRecordSize) +
               " の倍数ではありません";
    return std::nullopt;
}

std::vector<std::string> readingSigns(const CodeTable& table, const LoadedTable* switchTable) {
    std::vector<std::string> signs = table.signs();
    if (switchTable) {
        const std::vector<std::string> other = switchTable->signs();
        signs.insert(signs.end(), other.begin(), other.end());
    }
    return signs;
}

} // namespace telvane
