/*
 * Holds bare file names, and the other methods work by index into that one listing. The size check
 * and the opening both use the bare name, so the listed folder has to be the current one by then.
 */
#include "gui/LanguageList.h"

#include "core/codetable/CodeTable.h"
#include "core/seams/Messages.h"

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

std::optional<QString> LanguageList::unreadableMessage(int index) const {
    // The index must lie within the list: a caller with no row selected has to turn that away
    // first.
    const QString& name = fileNames_.at(index);
    const std::optional<std::string> defect =
        tableSizeDefect(QFile::encodeName(name).toStdString());
    if (!defect)
        return std::nullopt;
    // Both texts go in with one arg call, so a "%2" inside a file name is not replaced.
    return QStringLiteral("コードテーブルが読めません：%1\n%2")
        .arg(name, QString::fromStdString(*defect));
}

bool LanguageList::checkReadable(int index) const {
    const std::optional<QString> message = unreadableMessage(index);
    if (!message)
        return true;
    showMessage(message->toStdString(), kAppCaption, MessageIcon::Warning);
    return false;
}

bool LanguageList::openTable(CodeTable& table, int index) const {
    if (table.isOpen())
        table.close();
    if (!checkReadable(index))
        return false;
    // A true result from open means failure, hence the negation.
    return !table.open(QFile::encodeName(fileNames_.at(index)).toStdString());
}

} // namespace telvane
