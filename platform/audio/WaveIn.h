#pragma once
// The wave-input device: buffers are queued, filled strictly in queue order,
// and each full buffer is marked done and reported to the object that opened
// the device (the CaptureOwner) by a wave-data event, handled on the main
// thread. Samples that
// arrive while no buffer is queued are lost, as with a real device.
//
// Samples come from a backend: the default input device through Qt Multimedia,
// or a script (tests). They arrive already in the capture format: unsigned
// 8-bit mono at 11025 per second, silence 128.

#include <QEvent>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;

namespace telvane {

struct WaveHeader {
    std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    bool prepared = false;
    bool queued = false;
    bool done = false;
};

// The event that reports a returned buffer to the object that opened the device.
inline constexpr QEvent::Type kWaveDataEvent = static_cast<QEvent::Type>(QEvent::User + 0x3C0);

class WaveDataEvent : public QEvent {
public:
    explicit WaveDataEvent(WaveHeader* header) : QEvent(kWaveDataEvent), header(header) {}
    WaveHeader* header; // its buffer may be gone by the time the event is handled
};

// A capture device the sound server offers.
struct CaptureDeviceInfo {
    std::string name; // the server's name of it
    std::string description;
    bool isMonitor = false; // what an output plays
    bool isDefault = false;
    bool operator==(const CaptureDeviceInfo&) const = default;
};

// Where the samples come from.
class CaptureBackend {
public:
    // Returns how many samples the queued buffers took; the rest is lost.
    using Deliver = std::function<std::size_t(const std::uint8_t* samples, std::size_t count)>;
    virtual ~CaptureBackend() = default;
    // False when there is no device; deliver may be called from any thread
    // from start until stop.
    virtual bool open(Deliver deliver) = 0;
    // Before the start: gets the input running and returns once it delivers
    // steadily; what it delivers until then is not kept.
    virtual void settle() {}
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    // A buffer was queued (a script may fill it at once).
    virtual void bufferQueued() {}
    // Before a stop: lets what the device has already heard arrive.
    virtual void drain() {}
    // Whether another capture may run beside this one, of another device.
    virtual bool allowsAnotherCapture() const { return false; }
};

// What open uses to make a backend for the device of that name (empty: the
// default device); tests install a script. An empty factory means the sound
// server's devices.
using CaptureBackendFactory =
    std::function<std::unique_ptr<CaptureBackend>(const std::string& device)>;
// Lists the devices a user may choose, the default first; tests install a
// script's. Empty: the sound server's.
using CaptureDeviceLister = std::function<std::vector<CaptureDeviceInfo>()>;

class WaveIn {
public:
    WaveIn() = default;
    ~WaveIn() { close(); }
    WaveIn(const WaveIn&) = delete;
    WaveIn& operator=(const WaveIn&) = delete;

    // The backend of the next openings; the one open now stays.
    void setBackendFactory(CaptureBackendFactory factory);
    void setDeviceLister(CaptureDeviceLister lister);
    // The same backend and list of devices as another device's.
    void useSourcesOf(const WaveIn& other);
    std::vector<CaptureDeviceInfo> devices() const;

    // The device of the next openings, by its name; empty: the default one.
    void setInputDevice(const std::string& name) { inputDevice_ = name; }
    const std::string& inputDevice() const { return inputDevice_; }

    // False when the device cannot be opened; the callers ignore it, and no
    // event ever arrives then. A chosen device that is gone gives way to the
    // default one, with a warning the first time.
    bool open(QObject* target);
    void prepare(WaveHeader* header);
    void add(WaveHeader* header);
    // Returns once the input runs steadily; the buffers take the samples from
    // then on, not what a device delivers while it settles.
    void start();
    // Marks the buffer being filled done with what it recorded, once what the
    // device has heard so far has arrived.
    void stop();
    // Returns every queued buffer done; one still waiting reports 0 bytes.
    void reset();
    void unprepare(WaveHeader* header);
    // Whether the device has handed the buffer back (filled, or by a reset).
    bool returned(const WaveHeader* header) const;
    void close();

    bool isOpen() const;
    // The device the latest open reached: the chosen one, or empty when that
    // gave way to the default one.
    const std::string& openedDevice() const { return openedDevice_; }
    bool allowsAnotherCapture() const;

private:
    std::size_t deliver(const std::uint8_t* samples, std::size_t count);
    void done(WaveHeader* header); // under the lock

    std::unique_ptr<CaptureBackend> openBackend(const std::string& device,
                                                const CaptureBackend::Deliver& deliver);

    CaptureBackendFactory backendFactory_;
    CaptureDeviceLister deviceLister_;
    std::string inputDevice_;
    std::string warnedDevice_; // the gone device warned about last
    std::string openedDevice_;
    mutable std::mutex mutex_;
    std::unique_ptr<CaptureBackend> backend_;
    QPointer<QObject> target_;
    std::deque<WaveHeader*> queue_;
    bool started_ = false;
};

} // namespace telvane
