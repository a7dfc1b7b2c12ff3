#include "gui/Transmission.h"

#include "core/playback/HeldKey.h"
#include "core/playback/KeyingThread.h"
#include "core/playback/PlannedTone.h"
#include "gui/KeyerKey.h"
#include "platform/keying/SenderPriority.h"
#include "platform/usbkeyer/KeyerLibrary.h"

#include <chrono>

#include <utility>

namespace telvane {
namespace {

// Long enough for the keying thread to start and raise its priority; short
// enough that a typed character still sounds at once.
constexpr std::chrono::milliseconds kKeyerStart{20};

// The key a stop puts up, for as long as one sounds.
class Sounding {
public:
    Sounding(Key*& key, PlannedTone*& plan, Key& sounding, PlannedTone* planned)
        : key_(key), plan_(plan) {
        key_ = &sounding;
        plan_ = planned;
    }
    ~Sounding() {
        key_ = nullptr;
        plan_ = nullptr;
    }
    Sounding(const Sounding&) = delete;
    Sounding& operator=(const Sounding&) = delete;

private:
    Key*& key_;
    PlannedTone*& plan_;
};

} // namespace

Transmission::Transmission(Output output, ToneOutput& tone, KeyerLibrary& keyer,
                           PlaybackTiming timing, WaitFunction wait, StopRequest stopped,
                           KeyerTiming keyerTiming)
    : output_(output), tone_(tone), keyer_(keyer), timing_(timing), wait_(std::move(wait)),
      stopped_(std::move(stopped)), keyerTiming_(keyerTiming) {}

Transmission::~Transmission() {
    release();
}

Transmission::Binding Transmission::bind(bool prepareTone) {
    if (output_ == Output::Tone)
        return !prepareTone || tone_.prepare() ? Binding::Ready : Binding::NoToneDevice;
    if (!keyer_.load())
        return Binding::KeyerNotLoaded;
    loaded_ = true;
    closed_ = false;
    return keyer_.open(0) == 0 ? Binding::Ready : Binding::KeyerNotOpened;
}

void Transmission::closeKeyer() {
    if (!loaded_ || closed_)
        return;
    keyer_.close();
    closed_ = true;
}

void Transmission::release() {
    if (!loaded_)
        return;
    closeKeyer();
    keyer_.unload();
    loaded_ = false;
}

template <class Send>
bool Transmission::keyPlanned(ToneOutput& output, ToneOutput::Depth depth,
                              ToneOutput::Clock::duration after, Send send) {
    PlannedTone plan(output, ToneOutput::Clock::now() + after, wait_, depth);
    ToneKey key(plan);
    const Sounding sounding(key_, plan_, key, &plan);
    const WaitFunction waits = plan.waits();
    const bool completed = send(key, plan, waits, waits);
    if (completed)
        plan.finish(); // the last edges sound before the transmission ends
    else
        plan.abort();
    return completed;
}

template <class Send> bool Transmission::keyWith(ToneOutput::Depth depth, Send send) {
    if (plansAhead())
        return keyPlanned(tone_, depth, {}, send);
    KeyerKey keyerKey(keyer_);
    if (output_ == Output::Keyer && keyerTiming_ == KeyerTiming::Thread) {
        KeyingThread thread(keyerKey, [] { raiseSenderPriority(); });
        ThreadKeyedOutput keyed(thread);
        // The first edge a moment ahead too, once the thread runs, so the
        // first element keeps its length.
        const bool completed = keyPlanned(keyed, depth, kKeyerStart, send);
        // A key-down that held the thread (a PTT's lead) keys the end later.
        if (completed)
            thread.waitKeyed(std::chrono::seconds(2));
        return completed;
    }
    ToneKey toneKey(tone_);
    HeldKey key(output_ == Output::Keyer ? static_cast<Key&>(keyerKey)
                                         : static_cast<Key&>(toneKey));
    const Sounding sounding(key_, plan_, key, nullptr);
    return send(key, tone_, key.guarded(wait_), wait_);
}

bool Transmission::play(std::string_view morse, const PlaybackHooks& hooks) {
    cutOffOnStop_ = true; // whatever the output: the program may be ending
    PlaybackHooks keyed = hooks;
    keyed.stopped = [this] { return stopping() || toneLost(); };
    const bool completed =
        keyWith(ToneOutput::Depth::Planned,
                [&](Key& key, ToneOutput& tone, const WaitFunction& keyWait, const WaitFunction&) {
                    return playMorseText(morse, timing_, key, tone, keyWait, keyed);
                });
    if (!completed)
        tone_.cutOff(); // not even what is on its way may sound
    return completed;
}

bool Transmission::sendParts(const std::vector<std::string>& codes, Key& key,
                             const WaitFunction& keyWait, const WaitFunction& wait) {
    const int closingPause_ms = timing_.dash_ms - timing_.unit_ms;
    const StopRequest stopped = [this] { return stopping(); };
    for (std::size_t part = 0; part < codes.size() && !stopping(); ++part) {
        // Each further part sounds as if typed on its own: the pause of the run
        // that clearing the field would cause, the code, the closing pause.
        if (part > 0)
            wait(closingPause_ms);
        if (!keyCode(codes[part], timing_, key, keyWait, stopped))
            return false;
        wait(closingPause_ms);
    }
    return !stopping();
}

void Transmission::sendCodes(const std::vector<std::string>& codes) {
    cutOffOnStop_ = output_ == Output::Tone;
    if (codes.empty()) {
        if (!stopping())
            wait_(timing_.dash_ms - timing_.unit_ms);
    } else {
        // Each letter sounds as soon as it is typed.
        keyWith(ToneOutput::Depth::Live,
                [&](Key& key, ToneOutput&, const WaitFunction& keyWait, const WaitFunction& wait) {
                    return sendParts(codes, key, keyWait, wait);
                });
    }
    if (stopping() && output_ == Output::Tone)
        tone_.cutOff();
}

void Transmission::silence() {
    if (plan_)
        plan_->abort();
    else if (key_)
        key_->up();
    if (cutOffOnStop_)
        tone_.cutOff();
}

} // namespace telvane
