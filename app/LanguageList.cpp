/*
 * Keeps the bare file names of a folder's tables, sorted without regard to case; a position in
 * names() is the index that openTable() takes.
 */
#include "LanguageList.h"

#include "CodeTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace telvane {

void LanguageList::load(const QString& folder) {
    fileNames_ = QDir(folder).entryList({QStringLiteral("*.CWD")},
                                        QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot,
                                        QDir::Name | QDir::IgnoreCase);
}

QStringList LanguageList::names() const {
    QStringList names;
    for (const QString& file : fileNames_)
        names << QFileInfo(file).completeBaseName();
    return names;
}

// The index must lie within the loaded list. Bare names resolve against the current folder,
// whatever folder load() was given.
bool LanguageList::openTable(CodeTable& table, int index) const {
    if (table.isOpen())
        table.close();
    return !table.open(QFile::encodeName(fileNames_.at(index)).toStdString());
}

} // namespace telvane
