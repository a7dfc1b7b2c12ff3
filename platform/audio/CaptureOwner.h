#pragma once
// The program's sound input, in one place: it opens the capture device, keeps
// its buffers queued and queues each again once its samples are taken, and
// hands what the device captured to every feature that listens (the receiver,
// the level meter, the recorder), on the main thread, each in blocks of the
// size it asked for, byte for byte and in the order the device gave them.
//
// One feature holds the input at a time: it starts the capture and its stop
// ends it. A start by another while one holds it is refused with a warning,
// and the refused feature changes nothing; the others may listen to the
// capture that runs instead. A listener that wants another device than the
// holder's gets a capture of its own beside it when the backend can run two,
// else it hears the holder's device and is told which that is. The
// application owns one CaptureOwner and hands it to the windows that capture.

#include "platform/audio/WaveIn.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace telvane {

enum class CaptureFeature { None, Receiver, LevelMeter, Recorder };

class CaptureOwner : public QObject {
public:
    CaptureOwner();
    ~CaptureOwner() override;
    CaptureOwner(const CaptureOwner&) = delete;
    CaptureOwner& operator=(const CaptureOwner&) = delete;

    // True when the feature now holds the input (or held it already); false
    // after the warning "サウンド入力は他の機能で使用中です！".
    bool acquire(CaptureFeature feature);
    // Ends the feature's capture if it runs, without waiting for the rest;
    // everyone who listened is told the sound stopped coming.
    void release(CaptureFeature feature);
    CaptureFeature holder() const { return holder_; }

    using Listener = std::function<void(std::span<const std::uint8_t> samples)>;

    // The holder captures from the chosen device (`device().inputDevice()`):
    // `listener` gets blocks of `blockBytes` (0: as the device gives them).
    // False when there is no input device: no block ever comes then, and the
    // feature still holds the input until it stops.
    bool start(CaptureFeature feature, std::uint32_t blockBytes, Listener listener);
    // Ends the holder's capture (after what the device has heard so far has
    // arrived when `hearTheRest`) and releases the input. Returns what came
    // after the holder's last whole block; the listeners get their rest, then
    // their `ended`.
    std::vector<std::uint8_t> stop(CaptureFeature feature, bool hearTheRest);
    bool isCapturing() const { return !streams_.empty(); }

    // A feature listens to the holder's capture; `ended` is called when the
    // holder lets the input go.
    void listen(CaptureFeature feature, Listener listener, std::function<void()> ended = {});
    // A feature listens to the named device (empty: the default one): the
    // holder's capture when it is that device; else a capture of its own
    // beside it when the backend can run two, which the feature then holds
    // once the holder lets go; else the holder's capture all the same.
    struct Heard {
        bool ownCapture = false;
        std::string device; // the device heard, by its name; empty: the default
    };
    Heard listen(CaptureFeature feature, const std::string& device, Listener listener,
                 std::function<void()> ended = {});
    void stopListening(CaptureFeature feature);
    bool isListening(CaptureFeature feature) const { return listeners_.contains(feature); }
    // Hands samples to every listener of the holder's device as if it had
    // just captured them.
    void hear(std::span<const std::uint8_t> samples);

    // The device of the holder's capture: its backend and the chosen device.
    WaveIn& device() { return device_; }
    // Whether two names stand for the same device (an empty one for the default).
    bool sameDevice(const std::string& a, const std::string& b) const;

protected:
    void customEvent(QEvent* event) override;

private:
    struct Stream;
    struct Listening {
        Listener listener;
        std::function<void()> ended;
        std::uint32_t blockBytes = 0;
        Stream* stream = nullptr;           // null: the holder's, whether it runs or not
        std::vector<std::uint8_t> gathered; // less than a block
    };
    struct Delivery {
        CaptureFeature feature;
        std::vector<std::uint8_t> samples;
    };

    bool openStream(Stream& stream, std::uint32_t blockBytes);
    void closeStream(Stream& stream, bool hearTheRest);
    // The pieces the devices returned, taken in order and queued again.
    void takeReturned();
    void dispatch(const Stream* stream, std::span<const std::uint8_t> samples);
    void deliverQueued();
    // Whatever a listener has not been handed yet, oldest first.
    std::vector<std::uint8_t> takeRest(CaptureFeature feature);
    void endListeners(const Stream* stream);
    Stream* streamOwnedBy(CaptureFeature feature) const;
    std::string holderDevice() const;

    CaptureFeature holder_ = CaptureFeature::None;
    WaveIn device_;
    std::vector<std::unique_ptr<Stream>> streams_; // the holder's first
    std::map<CaptureFeature, Listening> listeners_;
    std::deque<Delivery> deliveries_;
    bool delivering_ = false;
};

} // namespace telvane
