/*
 * Holds one process-wide pointer to the current tone output; passing null restores the built-in
 * silent output, so the pointer is never null.
 */
#include "ToneOutput.h"

namespace telvane {
namespace {

class NoToneOutput : public ToneOutput {
public:
    bool prepare() override { return false; }
    void keyDown() override {}
    void keyUp() override {}
};

NoToneOutput g_none;
ToneOutput* g_output = &g_none;

} // namespace

ToneOutput& tone() {
    return *g_output;
}

void setToneOutput(ToneOutput* output) {
    g_output = output ? output : &g_none;
}

} // namespace telvane
