/*
 * Installs message box versions of the two handlers. A message blocks in its own event loop until
 * answered, while a notice returns at once and reports its answer later through the callback.
 */
#include "QtMessageBox.h"

#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace telvane {
namespace {

QMessageBox::Icon toQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

QString fromUtf8(std::string_view text) {
    // The length is passed because a view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void installQtMessageBoxes() {
    setMessageHandler([](std::string_view text, std::string_view caption, MessageIcon icon) {
        QMessageBox box(toQtIcon(icon), fromUtf8(caption), fromUtf8(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
    setNoticeHandler([](std::string_view text, std::string_view caption, MessageIcon icon,
                        std::function<void()> answered) {
        // Made on the heap because the handler returns while the box is still open; closing it
        // deletes it. The texts are converted to QString here, so the caller's views may end with
        // the call.
        auto* box = new QMessageBox(toQtIcon(icon), fromUtf8(caption), fromUtf8(text),
                                    QMessageBox::Ok, QApplication::activeWindow());
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Answered also when the window it belongs to goes first.
        QObject::connect(box, &QObject::destroyed, [answered = std::move(answered)] {
            if (answered)
                answered();
        });
        box->show();
    });
}

} // namespace telvane
