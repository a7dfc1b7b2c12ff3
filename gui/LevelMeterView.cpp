/*
 * Holds the latest levels and offers them to assistive technology, while the painter passed in
 * goes to the base class. Building the first meter registers a factory with Qt, which makes the
 * accessible object for a meter. That object keeps no copy of the levels: it reads them from the
 * widget at each query, and setLevels announces a change.
 */
#include "gui/LevelMeterView.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace telvane {

namespace {

class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelMeterAccessible(LevelMeterView* meter)
        : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast shifts the pointer to the second base class, which the caller expects behind
        // the void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QStringLiteral("%1（ピーク %2）").arg(meter()->level()).arg(meter()->peak());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return meter()->level(); }
    void setCurrentValue(const QVariant&) override {} // the input sets it, not the user
    QVariant maximumValue() const override { return LevelMeterView::kFullScale; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 2; } // a level moves in twos

private:
    LevelMeterView* meter() const { return static_cast<LevelMeterView*>(widget()); }
};

QAccessibleInterface* meterAccessible(const QString&, QObject* object) {
    // Qt offers objects of other classes here too; null leaves those to other factories.
    if (auto* meter = dynamic_cast<LevelMeterView*>(object))
        return new LevelMeterAccessible(meter);
    return nullptr;
}

} // namespace

LevelMeterView::LevelMeterView(Painter painter, QWidget* parent)
    : PaintedView(std::move(painter), parent) {
    // A local static is initialised once, so later meters do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(meterAccessible);
        return true;
    }();
    (void)installed;
}

void LevelMeterView::setLevels(int level, int peak) {
    // Equal levels send no event, but a new peak alone does, as the value text holds both.
    if (level == level_ && peak == peak_)
        return;
    level_ = level;
    peak_ = peak;
    QAccessibleValueChangeEvent event(this, level_);
    QAccessible::updateAccessibility(&event);
}

} // namespace telvane
