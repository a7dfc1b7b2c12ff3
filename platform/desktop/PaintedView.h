#pragma once
// A view that its window draws: the window holds what is shown (the reception,
// the levels) and paints it through the function it gives the view.

#include <QWidget>

#include <functional>
#include <utility>

namespace telvane {

class PaintedView : public QWidget {
public:
    using Painter = std::function<void(QPainter&)>;
    PaintedView(Painter painter, QWidget* parent) : QWidget(parent), painter_(std::move(painter)) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
};

} // namespace telvane
