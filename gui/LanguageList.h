#pragma once
// The languages of the working folder: its code tables (*.CWD), listed once at
// start in name order. The main window and the decoding window show them by
// name and open a table by its place in the list.

#include <QString>
#include <QStringList>

#include <optional>

namespace telvane {

class CodeTable;

class LanguageList {
public:
    // Every entry of the folder named like a table, directories included, in
    // name order without regard to case.
    void load(const QString& folder);
    int count() const { return static_cast<int>(fileNames_.size()); }
    // The bare file names, such as "ENGLISH.CWD".
    const QStringList& fileNames() const { return fileNames_; }
    // The names shown: the file names without the extension.
    QStringList names() const;
    // Closes a table left open and opens the table of language `index` by its
    // bare name, resolved against the current folder now; false when it cannot
    // be opened (the table routines have shown their message) or is no table
    // at all (see checkReadable, whose message it shows).
    bool openTable(CodeTable& table, int index) const;
    // A file too short for its two signs, or not of whole records, stays in the
    // list but cannot be used: shows "コードテーブルが読めません：<name>" and the
    // reason, and gives false.
    bool checkReadable(int index) const;
    // That message, without showing it; none for a table of a sound size.
    std::optional<QString> unreadableMessage(int index) const;

private:
    QStringList fileNames_;
};

} // namespace telvane
