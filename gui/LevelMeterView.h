#pragma once
// The sound options' level meter: the squelch, the level of the latest input
// sample and the highest level seen, on one scale.

#include "platform/desktop/PaintedView.h"

class LevelMeterView : public PaintedView {
public:
    using PaintedView::PaintedView;
};
