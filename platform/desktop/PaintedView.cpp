#include "platform/desktop/PaintedView.h"

#include <QPainter>

namespace telvane {

void PaintedView::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    painter_(canvas);
}

} // namespace telvane
