#include "platform/desktop/InstalledData.h"

#include <QCoreApplication>
#include <QDir>

namespace telvane {

QString installedDataDirectory() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(TELVANE_DATA_FROM_BIN));
}

} // namespace telvane
