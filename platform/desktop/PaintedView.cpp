#include "platform/desktop/PaintedView.h"

#include <QPainter>

void PaintedView::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    painter_(canvas);
}
