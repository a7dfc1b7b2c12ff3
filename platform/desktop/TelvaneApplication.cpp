#include "platform/desktop/TelvaneApplication.h"

#include "core/seams/Messages.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

namespace telvane {

TelvaneApplication::TelvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kAppCaption.data(), kAppCaption.size()));
    // Ties the windows to the installed menu entry (its icon and name on Wayland).
    setDesktopFileName(QStringLiteral(TELVANE_APP_ID));
}

bool TelvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showMessage(error.what(), kAppCaption, MessageIcon::Error);
    } catch (...) {
        showMessage("予期しないエラーが発生しました", kAppCaption, MessageIcon::Error);
    }
    return false;
}

bool installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace telvane
