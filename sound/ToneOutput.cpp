#include "ToneOutput.h"

namespace telvane {
namespace {

class NoToneOutput : public ToneOutput {
public:
    bool Prepare() override { return false; }
    void KeyDown() override {}
    void KeyUp() override {}
};

NoToneOutput g_none;
ToneOutput* g_output = &g_none;

} // namespace

ToneOutput& Tone() {
    return *g_output;
}

void SetToneOutput(ToneOutput* output) {
    g_output = output ? output : &g_none;
}

} // namespace telvane
