/*
 * Gives windows their common look and holds small layout helpers. Anchors works in two steps:
 * controls are recorded at their designed geometry, then Apply recomputes them for each new window
 * size.
 */
#include "FormSetup.h"

#include "Fonts.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

namespace telvane {

void SetUpForm(QWidget& form, const QString& caption, int clientWidth, int clientHeight,
               Border border) {
    form.setWindowTitle(caption);
    form.setFont(ProportionalFont(12));
    if (border == Border::Fixed) {
        form.setFixedSize(clientWidth, clientHeight);
        // A window keeps its own type, so a dialog stays a dialog; a plain child has no window
        // type and is given Qt::Window. Changing the flags hides a visible widget, so this belongs
        // before the form is shown.
        const Qt::WindowFlags type =
            form.isWindow() ? (form.windowFlags() & Qt::WindowType_Mask) : Qt::Window;
        form.setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint);
    } else {
        form.resize(clientWidth, clientHeight);
    }
}

void Anchors::Add(QWidget* control, int edges) {
    // The geometry is captured at this moment, so the control must already stand at its designed
    // place.
    entries_.append({control, control->geometry(), edges});
}

void Anchors::Apply(QSize now) const {
    // Differences are taken from the design and not from the last size, so repeated resizing does
    // not add up errors. With a design 400 wide and a window now 460, dx is 60: a control held
    // left and right grows from 100 to 160, one held right only moves from 300 to 360.
    const int dx = now.width() - design_.width();
    const int dy = now.height() - design_.height();
    for (const Entry& e : entries_) {
        QRect r = e.designed;
        // Held at both sides it stretches; held at the far side only it moves.
        if (e.edges & Right) {
            if (e.edges & Left)
                r.setWidth(r.width() + dx);
            else
                r.moveLeft(r.left() + dx);
        }
        if (e.edges & Bottom) {
            if (e.edges & Top)
                r.setHeight(r.height() + dy);
            else
                r.moveTop(r.top() + dy);
        }
        e.control->setGeometry(r);
    }
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar, and move() also places the frame's corner, so the two
    // agree.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

int SelectedRow(const QListWidget& list) {
    const QListWidgetItem* item = list.currentItem();
    // An item can be current without being selected, and that counts as no selection.
    return item && item->isSelected() ? list.row(item) : -1;
}

QIcon SvgIcon(const QString& resourcePath, int size) {
    QSvgRenderer renderer(resourcePath);
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace telvane
