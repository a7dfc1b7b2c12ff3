#pragma once
// The tone output on the default sound output device. One audio sink, opened
// at the first use and kept open, lives on a thread of its own with its own
// event loop, so a main thread blocked in a playback wait never starves it. Key
// events cross to it time-stamped (see ToneStream).

#include "ToneOutput.h"

#include <QThread>

#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;

namespace telvane {

class ToneStream;

class QtToneOutput : public ToneOutput {
public:
    QtToneOutput();
    ~QtToneOutput() override;
    QtToneOutput(const QtToneOutput&) = delete;
    QtToneOutput& operator=(const QtToneOutput&) = delete;

    bool Prepare() override;
    void KeyDown() override;
    void KeyUp() override;

    // The delay of each edge behind its key event, once open.
    int latency_ms() const;
    int lateEdges() const;

private:
    bool OpenOnAudioThread();
    void CloseOnAudioThread();

    QThread thread_;
    std::unique_ptr<QObject> context_; // lives on the audio thread
    QAudioSink* sink_ = nullptr;       // audio thread only
    ToneStream* stream_ = nullptr;     // created on the audio thread
    bool open_ = false;
};

} // namespace telvane

namespace telvane {
// The tone resource the program embeds (":/sound/101.wav"), as samples.
std::vector<std::uint8_t> ToneResourceSamples();
} // namespace telvane
