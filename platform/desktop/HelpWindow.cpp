#include "platform/desktop/HelpWindow.h"

#include "core/seams/Messages.h"
#include "platform/desktop/InstalledData.h"
#include "platform/desktop/WindowSetup.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace telvane {
namespace {

constexpr char kContentsPage[] = "index.html";

QString installedHelp() {
    return installedDataDirectory() + QStringLiteral("/help");
}

} // namespace

HelpWindow::HelpWindow() : directory_(installedHelp()) {}

HelpWindow::~HelpWindow() {
    delete browser_; // when its owner outlived this
}

void HelpWindow::setDirectory(const QString& directory) {
    directory_ = directory.isEmpty() ? installedHelp() : directory;
}

void HelpWindow::showContents(QWidget* over) {
    const QString path = directory_ + QLatin1Char('/') + QLatin1String(kContentsPage);
    if (!QFileInfo(path).isFile()) {
        const QString text = QStringLiteral("ヘルプファイルが見つかりません：%1").arg(path);
        showMessage(text.toStdString(), kAppCaption, MessageIcon::Error);
        return;
    }
    if (!browser_) {
        browser_ = new QTextBrowser(over);
        browser_->setObjectName(QStringLiteral("helpBrowser"));
        browser_->setWindowFlag(Qt::Window);
        browser_->setAttribute(Qt::WA_DeleteOnClose);
        browser_->setWindowTitle(QStringLiteral("Telvane ヘルプ"));
        browser_->resize(560, 480);
        browser_->setOpenExternalLinks(false);
    }
    browser_->setSource(QUrl::fromLocalFile(path));
    if (!browser_->isVisible() && over)
        placeOver(*browser_, *over->window());
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
}

} // namespace telvane
