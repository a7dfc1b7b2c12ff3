/*
 * Fills caller-owned buffers with samples pushed by a capture backend and reports finished ones to
 * a target object through posted events. The usual order is open, prepare and add buffers, start,
 * stop or reset, unprepare, close. The mutex guards the queue, the started flag and the backend
 * pointer between the caller and the delivering thread. Backend calls that may deliver, or wait
 * for a delivery, are made with it released, because deliver takes it too.
 */
#include "platform/audio/WaveIn.h"

#include "core/seams/Messages.h"
#include "platform/audio/PulseCapture.h"
#include "platform/audio/QtCaptureBackend.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace telvane {

void WaveIn::setBackendFactory(CaptureBackendFactory factory) {
    backendFactory_ = std::move(factory);
}

void WaveIn::setDeviceLister(CaptureDeviceLister lister) {
    deviceLister_ = std::move(lister);
}

void WaveIn::useSourcesOf(const WaveIn& other) {
    backendFactory_ = other.backendFactory_;
    deviceLister_ = other.deviceLister_;
}

bool WaveIn::allowsAnotherCapture() const {
    std::lock_guard lock(mutex_);
    return backend_ && backend_->allowsAnotherCapture();
}

std::vector<CaptureDeviceInfo> WaveIn::devices() const {
    return deviceLister_ ? deviceLister_() : listPulseCaptureDevices();
}

// A named device that fails yields null rather than Qt's default input, so that open can warn
// before it falls back. An installed factory replaces both real backends.
std::unique_ptr<CaptureBackend> WaveIn::openBackend(const std::string& device,
                                                    const CaptureBackend::Deliver& deliver) {
    std::unique_ptr<CaptureBackend> backend;
    if (backendFactory_) {
        backend = backendFactory_(device);
    } else {
        auto server = std::make_unique<PulseCaptureBackend>(device);
        if (server->open(deliver))
            return server;
        if (!device.empty())
            return nullptr;
        // Without a sound server of that kind, Qt's default input is all there is.
        backend = std::make_unique<QtCaptureBackend>();
    }
    if (!backend || !backend->open(deliver))
        return nullptr;
    return backend;
}

bool WaveIn::open(QObject* target) {
    close();
    const CaptureBackend::Deliver deliverTo =
        [this](const std::uint8_t* samples, std::size_t count) { return deliver(samples, count); };
    std::unique_ptr<CaptureBackend> backend = openBackend(inputDevice_, deliverTo);
    openedDevice_ = inputDevice_;
    // inputDevice_ keeps the chosen name, so the next open tries it again; warnedDevice_ stops the
    // message from repeating for the same name.
    if (!backend && !inputDevice_.empty()) {
        openedDevice_.clear();
        if (warnedDevice_ != inputDevice_) {
            warnedDevice_ = inputDevice_;
            showMessage("入力デバイスが見つかりません：" + inputDevice_ +
                            "\n既定の入力デバイスを使います。",
                        kAppCaption, MessageIcon::Warning);
        }
        backend = openBackend(std::string(), deliverTo);
    }
    if (!backend)
        return false;
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
    target_ = target;
    queue_.clear();
    started_ = false;
    return true;
}

bool WaveIn::isOpen() const {
    std::lock_guard lock(mutex_);
    return backend_ != nullptr;
}

void WaveIn::prepare(WaveHeader* header) {
    std::lock_guard lock(mutex_);
    header->prepared = true;
}

void WaveIn::add(WaveHeader* header) {
    CaptureBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!backend_ || !header->prepared)
            return;
        header->bytesRecorded = 0;
        header->done = false;
        header->queued = true;
        queue_.push_back(header);
        backend = backend_.get();
    }
    // The lock is released by now: a script delivers from inside this call, and deliver would
    // block on a mutex its own thread holds.
    backend->bufferQueued();
}

void WaveIn::start() {
    CaptureBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!backend_)
            return;
        backend = backend_.get();
    }
    backend->settle(); // outside the lock: it delivers meanwhile
    {
        std::lock_guard lock(mutex_);
        if (backend_.get() != backend)
            return;
        // Set before the backend starts, since a script delivers at once and deliver takes nothing
        // while this is false.
        started_ = true;
    }
    backend->start();
}

void WaveIn::stop() {
    CaptureBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        backend = backend_.get();
    }
    if (backend)
        backend->drain(); // outside the lock: deliveries go on meanwhile
    std::lock_guard lock(mutex_);
    if (!backend_)
        return;
    // The backend itself keeps running; deliver just takes nothing from here on. Buffers without
    // data stay queued for a later start or reset.
    started_ = false;
    if (!queue_.empty() && queue_.front()->bytesRecorded > 0) {
        done(queue_.front());
        queue_.pop_front();
    }
}

void WaveIn::reset() {
    std::lock_guard lock(mutex_);
    if (!backend_)
        return;
    started_ = false;
    for (WaveHeader* header : queue_)
        done(header);
    queue_.clear();
}

void WaveIn::unprepare(WaveHeader* header) {
    std::lock_guard lock(mutex_);
    // A queued buffer stays prepared, since deliver may still write to it; a reset hands it back
    // first.
    if (!header->queued)
        header->prepared = false;
}

bool WaveIn::returned(const WaveHeader* header) const {
    std::lock_guard lock(mutex_);
    return header->done;
}

void WaveIn::close() {
    std::unique_ptr<CaptureBackend> backend;
    {
        std::lock_guard lock(mutex_);
        backend = std::move(backend_);
        started_ = false;
        // Queued buffers are forgotten without being marked done or reported; a reset beforehand
        // returns them.
        queue_.clear();
    }
    // Outside the lock: a backend thread may be waiting for it to deliver.
    if (backend) {
        backend->stop();
        backend->close();
    }
}

// The flag is set even without a target, so returned() still works. target_ turns null when its
// object is destroyed. postEvent may be called from the delivering thread and takes ownership of
// the event.
void WaveIn::done(WaveHeader* header) {
    header->done = true;
    header->queued = false;
    if (target_)
        QCoreApplication::postEvent(target_, new WaveDataEvent(header));
}

// Spreads one block over as many buffers as it needs: of 1000 samples with 200 free in the front
// buffer, 200 finish that one and 800 go to the next if it has room. With no next buffer the
// result is 200. A zero-length buffer is finished empty and the loop moves on.
std::size_t WaveIn::deliver(const std::uint8_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    const std::size_t offered = count;
    while (started_ && count > 0 && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        const std::size_t n =
            std::min<std::size_t>(count, header->bufferLength - header->bytesRecorded);
        std::memcpy(header->data + header->bytesRecorded, samples, n);
        header->bytesRecorded += static_cast<std::uint32_t>(n);
        samples += n;
        count -= n;
        if (header->bytesRecorded == header->bufferLength) {
            done(header);
            queue_.pop_front();
        }
    }
    // What is left has no buffer: lost.
    return offered - count;
}

} // namespace telvane
