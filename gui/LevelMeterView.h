#pragma once
// The sound options' level meter: the squelch, the level of the latest input
// sample and the highest level seen, on one scale. A screen reader meets it
// as a progress bar whose value is the level, 0 to 256.

#include "platform/desktop/PaintedView.h"

namespace telvane {

class LevelMeterView : public PaintedView {
public:
    LevelMeterView(Painter painter, QWidget* parent);

    static constexpr int kFullScale = 256;

    // The level now and the highest seen, for the screen reader; the window
    // repaints the picture itself.
    void setLevels(int level, int peak);
    int level() const { return level_; }
    int peak() const { return peak_; }

private:
    int level_ = 0;
    int peak_ = 0;
};

} // namespace telvane
