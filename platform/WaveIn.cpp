/*
 * Passes captured samples from a backend into buffers the caller queues. Open() takes the backend
 * from the installed factory or uses the Qt one; Add() queues prepared buffers, Start() lets
 * Deliver() fill them in order, and each finished one comes back flagged and as an event to the
 * target. mutex_ guards the queue and state, and calls into the backend are made without it,
 * because a backend may deliver from inside them or from its own thread.
 */
#include "WaveIn.h"

#include "QtCaptureBackend.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace telvane {
namespace {

CaptureBackendFactory& Factory() {
    static CaptureBackendFactory factory;
    return factory;
}

} // namespace

WaveIn& CaptureDevice() {
    static WaveIn device;
    return device;
}

void SetCaptureBackendFactory(CaptureBackendFactory factory) {
    Factory() = std::move(factory);
}

bool WaveIn::Open(QObject* target) {
    Close();
    std::unique_ptr<CaptureBackend> backend =
        Factory() ? Factory()() : std::make_unique<QtCaptureBackend>();
    if (!backend || !backend->Open([this](const std::uint8_t* samples, std::size_t count) {
            return Deliver(samples, count);
        }))
        return false;
    // Set only after the backend has opened, so a failed Open() leaves the device closed.
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
    target_ = target;
    queue_.clear();
    started_ = false;
    return true;
}

bool WaveIn::IsOpen() const {
    std::lock_guard lock(mutex_);
    return backend_ != nullptr;
}

void WaveIn::Prepare(WaveHeader* header) {
    std::lock_guard lock(mutex_);
    header->prepared = true;
}

void WaveIn::Add(WaveHeader* header) {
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
    backend->BufferQueued();
}

void WaveIn::Start() {
    CaptureBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!backend_)
            return;
        backend = backend_.get();
    }
    backend->Settle(); // outside the lock: it delivers meanwhile
    {
        std::lock_guard lock(mutex_);
        // The device may have been closed or reopened while the lock was free, so the start goes
        // on only for the same backend.
        if (backend_.get() != backend)
            return;
        started_ = true;
    }
    backend->Start();
}

void WaveIn::Stop() {
    CaptureBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        backend = backend_.get();
    }
    if (backend)
        backend->Drain(); // outside the lock: deliveries go on meanwhile
    std::lock_guard lock(mutex_);
    if (!backend_)
        return;
    started_ = false;
    // Returns a partly filled buffer at once; empty ones stay queued until Reset() returns them or
    // a later Start() lets them fill.
    if (!queue_.empty() && queue_.front()->bytesRecorded > 0) {
        Done(queue_.front());
        queue_.pop_front();
    }
}

void WaveIn::Reset() {
    std::lock_guard lock(mutex_);
    if (!backend_)
        return;
    started_ = false;
    for (WaveHeader* header : queue_)
        Done(header);
    queue_.clear();
}

void WaveIn::Unprepare(WaveHeader* header) {
    std::lock_guard lock(mutex_);
    if (!header->queued)
        header->prepared = false;
}

bool WaveIn::Returned(const WaveHeader* header) const {
    std::lock_guard lock(mutex_);
    return header->done;
}

void WaveIn::Close() {
    std::unique_ptr<CaptureBackend> backend;
    {
        std::lock_guard lock(mutex_);
        backend = std::move(backend_);
        started_ = false;
        // Drops the queue without returning its buffers; Reset() before Close() hands them back to
        // the target.
        queue_.clear();
    }
    // Outside the lock: a backend thread may be waiting for it to deliver.
    if (backend) {
        backend->Stop();
        backend->Close();
    }
}

void WaveIn::Done(WaveHeader* header) {
    header->done = true;
    header->queued = false;
    // Runs under mutex_; postEvent() only queues the event and takes ownership of it, so the
    // target handles it later in its own thread's event loop.
    if (target_)
        QCoreApplication::postEvent(target_, new WaveDataEvent(header));
}

std::size_t WaveIn::Deliver(const std::uint8_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    const std::size_t offered = count;
    while (started_ && count > 0 && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        // A buffer of 551 bytes with 500 recorded takes 51 of 100 offered and is done; the other
        // 49 go to the next buffer, or with none queued the call returns 51.
        const std::size_t n =
            std::min<std::size_t>(count, header->bufferLength - header->bytesRecorded);
        std::memcpy(header->data + header->bytesRecorded, samples, n);
        header->bytesRecorded += static_cast<std::uint32_t>(n);
        samples += n;
        count -= n;
        if (header->bytesRecorded == header->bufferLength) {
            Done(header);
            queue_.pop_front();
        }
    }
    // What is left has no buffer: lost.
    return offered - count;
}

} // namespace telvane
