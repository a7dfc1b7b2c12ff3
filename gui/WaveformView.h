#pragma once
// The receive window's view of the reception: the trace and, under it, what
// the detector heard as tone.

#include "platform/desktop/PaintedView.h"

namespace telvane {

class WaveformView : public PaintedView {
public:
    using PaintedView::PaintedView;
};

} // namespace telvane
