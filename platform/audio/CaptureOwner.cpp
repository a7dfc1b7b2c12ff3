#include "platform/audio/CaptureOwner.h"

#include "core/seams/Messages.h"

#include <algorithm>

namespace telvane {
namespace {

// The device fills short pieces, whatever blocks the listeners ask for: a
// meter that joins a reception of two-second blocks still sees the level
// about twenty times a second.
constexpr std::uint32_t kPieceBytes = 11025 / 20;
// The pieces queued at once hold at least two of the holder's blocks and
// 0.8 s: a busy moment of the main thread (a box, a resize) loses no sound.
constexpr std::uint32_t kLeastQueued = 8 * 1050;

} // namespace

// One device that captures, and its pieces, filled in turn and round again.
struct CaptureOwner::Stream {
    WaveIn* device = nullptr;
    std::unique_ptr<WaveIn> own; // a device beside the holder's
    CaptureFeature owner = CaptureFeature::None;
    std::string name; // the device opened; empty: the default
    std::vector<WaveHeader> headers;
    std::vector<std::vector<std::uint8_t>> data;
    std::size_t next = 0; // the piece that returns next
};

CaptureOwner::CaptureOwner() = default;

CaptureOwner::~CaptureOwner() {
    for (const std::unique_ptr<Stream>& stream : streams_)
        stream->device->close();
}

bool CaptureOwner::acquire(CaptureFeature feature) {
    if (holder_ != CaptureFeature::None && holder_ != feature) {
        showMessage("サウンド入力は他の機能で使用中です！", kAppCaption, MessageIcon::Warning);
        return false;
    }
    holder_ = feature;
    return true;
}

void CaptureOwner::release(CaptureFeature feature) {
    if (holder_ != feature)
        return;
    const Stream* ended = streams_.empty() ? nullptr : streams_.front().get();
    if (ended && ended->owner == feature)
        closeStream(*streams_.front(), false);
    endListeners(ended);
    if (ended && ended->owner == feature)
        streams_.erase(streams_.begin());
    // A capture of another device that a listener started beside it goes on:
    // that feature holds the input now.
    holder_ = streams_.empty() ? CaptureFeature::None : streams_.front()->owner;
}

bool CaptureOwner::start(CaptureFeature feature, std::uint32_t blockBytes, Listener listener) {
    if (!acquire(feature))
        return false;
    if (streamOwnedBy(feature))
        return true; // runs already
    auto stream = std::make_unique<Stream>();
    stream->device = &device_;
    stream->owner = feature;
    listeners_[feature] = {std::move(listener), {}, blockBytes, nullptr, {}};
    const bool opened = openStream(*stream, blockBytes);
    streams_.insert(streams_.begin(), std::move(stream));
    return opened;
}

std::vector<std::uint8_t> CaptureOwner::stop(CaptureFeature feature, bool hearTheRest) {
    if (holder_ != feature)
        return {};
    Stream* stream = streamOwnedBy(feature);
    if (stream)
        closeStream(*stream, hearTheRest);
    std::vector<std::uint8_t> rest = takeRest(feature);
    listeners_.erase(feature);
    release(feature);
    return rest;
}

void CaptureOwner::listen(CaptureFeature feature, Listener listener, std::function<void()> ended) {
    listeners_[feature] = {std::move(listener), std::move(ended), 0, nullptr, {}};
}

CaptureOwner::Heard CaptureOwner::listen(CaptureFeature feature, const std::string& device,
                                         Listener listener, std::function<void()> ended) {
    const std::string held = holderDevice();
    if (!streams_.empty() && !sameDevice(device, held) &&
        streams_.front()->device->allowsAnotherCapture() && !streamOwnedBy(feature)) {
        auto stream = std::make_unique<Stream>();
        stream->own = std::make_unique<WaveIn>();
        stream->own->useSourcesOf(device_);
        stream->own->setInputDevice(device);
        stream->device = stream->own.get();
        stream->owner = feature;
        if (openStream(*stream, 0)) {
            listeners_[feature] = {std::move(listener), std::move(ended), 0, stream.get(), {}};
            Heard heard{true, stream->name};
            streams_.push_back(std::move(stream));
            return heard;
        }
    }
    listen(feature, std::move(listener), std::move(ended));
    return {false, held};
}

void CaptureOwner::stopListening(CaptureFeature feature) {
    if (feature == holder_) {
        // Its own capture, which it came to hold when the reception ended.
        stop(feature, false);
        return;
    }
    if (Stream* stream = streamOwnedBy(feature)) {
        closeStream(*stream, false);
        std::erase_if(streams_, [stream](const auto& s) { return s.get() == stream; });
    }
    takeRest(feature);
    listeners_.erase(feature);
}

void CaptureOwner::hear(std::span<const std::uint8_t> samples) {
    dispatch(streams_.empty() ? nullptr : streams_.front().get(), samples);
    deliverQueued();
}

bool CaptureOwner::sameDevice(const std::string& a, const std::string& b) const {
    if (a == b)
        return true;
    if (!a.empty() && !b.empty())
        return false;
    // The default device by its name.
    for (const CaptureDeviceInfo& device : device_.devices())
        if (device.isDefault)
            return device.name == (a.empty() ? b : a);
    return false;
}

std::string CaptureOwner::holderDevice() const {
    return streams_.empty() ? device_.inputDevice() : streams_.front()->name;
}

CaptureOwner::Stream* CaptureOwner::streamOwnedBy(CaptureFeature feature) const {
    for (const std::unique_ptr<Stream>& stream : streams_)
        if (stream->owner == feature)
            return stream.get();
    return nullptr;
}

bool CaptureOwner::openStream(Stream& stream, std::uint32_t blockBytes) {
    WaveIn& device = *stream.device;
    if (!device.open(this))
        return false;
    stream.name = device.openedDevice();
    // A whole number of pieces to a block, so that a block is handed on as
    // soon as its last sample comes.
    std::uint32_t piece = blockBytes == 0 ? kPieceBytes : std::min(blockBytes, kPieceBytes);
    while (blockBytes % piece != 0)
        --piece;
    const std::uint32_t queued = std::max(2 * blockBytes, kLeastQueued);
    const std::size_t count = (queued + piece - 1) / piece;
    stream.headers.assign(count, WaveHeader{});
    stream.data.assign(count, std::vector<std::uint8_t>(piece));
    stream.next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        stream.headers[k].data = stream.data[k].data();
        stream.headers[k].bufferLength = piece;
        device.prepare(&stream.headers[k]);
        device.add(&stream.headers[k]);
    }
    device.start(); // returns once the input runs steadily
    return true;
}

void CaptureOwner::closeStream(Stream& stream, bool hearTheRest) {
    WaveIn& device = *stream.device;
    if (hearTheRest)
        device.stop(); // waits for what the device has heard to arrive
    device.reset();
    for (WaveHeader& header : stream.headers)
        device.unprepare(&header);
    device.close();
    // What the pieces still hold goes to the listeners' rest, oldest first:
    // nothing is handed on here, so nothing shows a box or pumps events.
    const std::size_t count = stream.headers.size();
    for (std::size_t pass = 0; pass < count; ++pass) {
        const WaveHeader& header = stream.headers[(stream.next + pass) % count];
        if (header.done && header.bytesRecorded > 0)
            dispatch(&stream, std::span(header.data, header.bytesRecorded));
    }
    stream.headers.clear();
    stream.data.clear();
}

void CaptureOwner::customEvent(QEvent* event) {
    if (event->type() != kWaveDataEvent) {
        QObject::customEvent(event);
        return;
    }
    // The notice names a piece, but the pieces return in order: every piece
    // returned by now is taken, and a notice of a capture that ended finds
    // none of its own.
    takeReturned();
    deliverQueued();
}

void CaptureOwner::takeReturned() {
    for (const std::unique_ptr<Stream>& stream : streams_) {
        const std::size_t count = stream->headers.size();
        for (std::size_t taken = 0; taken < count; ++taken) {
            WaveHeader& header = stream->headers[stream->next];
            if (!stream->device->returned(&header))
                break;
            const std::vector<std::uint8_t> samples(header.data,
                                                    header.data + header.bytesRecorded);
            stream->device->prepare(&header);
            stream->device->add(&header); // queued again before anything else
            stream->next = (stream->next + 1) % count;
            dispatch(stream.get(), samples);
        }
    }
}

void CaptureOwner::dispatch(const Stream* stream, std::span<const std::uint8_t> samples) {
    if (samples.empty())
        return;
    const Stream* holders = streams_.empty() ? nullptr : streams_.front().get();
    for (auto& [feature, listening] : listeners_) {
        if ((listening.stream ? listening.stream : holders) != stream)
            continue;
        if (listening.blockBytes == 0) {
            deliveries_.push_back({feature, {samples.begin(), samples.end()}});
            continue;
        }
        std::vector<std::uint8_t>& gathered = listening.gathered;
        gathered.insert(gathered.end(), samples.begin(), samples.end());
        std::size_t at = 0;
        for (; gathered.size() - at >= listening.blockBytes; at += listening.blockBytes) {
            const auto from = gathered.begin() + static_cast<std::ptrdiff_t>(at);
            deliveries_.push_back({feature, {from, from + listening.blockBytes}});
        }
        gathered.erase(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

void CaptureOwner::deliverQueued() {
    // One block at a time, in order: a listener that shows a box or pumps
    // events meanwhile has the blocks that come then handed to it afterwards.
    if (delivering_)
        return;
    delivering_ = true;
    struct Done {
        bool& delivering;
        ~Done() { delivering = false; }
    } done{delivering_};
    while (!deliveries_.empty()) {
        const Delivery delivery = std::move(deliveries_.front());
        deliveries_.pop_front();
        const auto found = listeners_.find(delivery.feature);
        if (found == listeners_.end())
            continue;
        const Listener listener = found->second.listener; // it may stop listening meanwhile
        if (listener)
            listener(delivery.samples);
    }
}

std::vector<std::uint8_t> CaptureOwner::takeRest(CaptureFeature feature) {
    std::vector<std::uint8_t> rest;
    for (auto it = deliveries_.begin(); it != deliveries_.end();) {
        if (it->feature == feature) {
            rest.insert(rest.end(), it->samples.begin(), it->samples.end());
            it = deliveries_.erase(it);
        } else {
            ++it;
        }
    }
    const auto found = listeners_.find(feature);
    if (found != listeners_.end()) {
        std::vector<std::uint8_t>& gathered = found->second.gathered;
        rest.insert(rest.end(), gathered.begin(), gathered.end());
        gathered.clear();
    }
    return rest;
}

void CaptureOwner::endListeners(const Stream* stream) {
    // The sound stops coming for everyone who listened to it: each gets what
    // it has not had yet, then hears of the end.
    const Stream* holders = streams_.empty() ? nullptr : streams_.front().get();
    std::vector<CaptureFeature> ending;
    for (const auto& [feature, listening] : listeners_)
        if ((listening.stream ? listening.stream : holders) == stream)
            ending.push_back(feature);
    for (const CaptureFeature feature : ending) {
        const auto found = listeners_.find(feature);
        if (found == listeners_.end())
            continue;
        const std::vector<std::uint8_t> rest = takeRest(feature);
        const Listening listening = std::move(found->second);
        listeners_.erase(feature);
        if (!rest.empty() && listening.listener && feature != holder_)
            listening.listener(rest);
        if (listening.ended)
            listening.ended();
    }
}

} // namespace telvane
