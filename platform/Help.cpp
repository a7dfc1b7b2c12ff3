/*
 * Finds the help folder and shows its contents page in a single reusable window. The folder is
 * looked up again at each request, so an override set later takes effect at the next one.
 */
#include "Help.h"

#include "WindowSetup.h"
#include "InstalledData.h"
#include "Messages.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace telvane {
namespace {

QString& overrideDirectory() {
    static QString directory;
    return directory;
}

constexpr char kContentsPage[] = "index.html";

} // namespace

QString helpDirectory() {
    if (!overrideDirectory().isEmpty())
        return overrideDirectory();
    return installedDataDirectory() + QStringLiteral("/help");
}

void setHelpDirectory(const QString& directory) {
    overrideDirectory() = directory;
}

void showHelpContents(QWidget* parent) {
    const QString path = helpDirectory() + QLatin1Char('/') + QLatin1String(kContentsPage);
    // Checked before any window is made, so a missing page leaves an open help window as it was.
    if (!QFileInfo(path).isFile()) {
        const QString text = QStringLiteral("ヘルプファイルが見つかりません：%1").arg(path);
        showMessage(text.toStdString(), kAppCaption, MessageIcon::Error);
        return;
    }
    // One help window for the whole run, brought to the front on each request.
    static QPointer<QTextBrowser> browser;
    // Closing deletes the browser, and so does the end of its parent; the guarded pointer then
    // reads null and a new one is made here.
    if (!browser) {
        browser = new QTextBrowser(parent);
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        // Without this flag a browser with a parent would be drawn inside it.
        browser->setWindowFlag(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setWindowTitle(QStringLiteral("Telvane ヘルプ"));
        browser->resize(560, 480);
        browser->setOpenExternalLinks(false);
    }
    browser->setSource(QUrl::fromLocalFile(path));
    // Only a window not yet on screen is placed, so one the user has moved stays put.
    if (!browser->isVisible() && parent)
        placeOver(*browser, *parent->window());
    browser->show();
    browser->raise();
    browser->activateWindow();
}

} // namespace telvane
