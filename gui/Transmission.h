#pragma once
// One sounding of the main window: a Morse text played, or the codes of a
// typed character sent, through the tone or the USB keyer at one speed. The
// transmission binds its output (the keyer loaded and opened, or the tone
// device prepared), keys it, and frees the keyer at its end however it ends.
// The window starts it, may stop it at any time (silence), and reads how it
// ended.
//
// A tone output that renders ahead is keyed from a plan: each edge is handed
// over with the time it belongs to, a few hundred milliseconds early, so a main
// thread that wakes late moves no edge (PlannedTone). The keyer is keyed from
// the same plan by a keying thread of its own at each edge's time
// (KeyingThread), raised to a real-time priority where the system allows. A
// tone output keyed live, and the keyer on a test's virtual clock, are keyed at
// the ends of the waits, each key-down's end kept by a thread of its own
// (HeldKey).

#include "core/playback/MorsePlayer.h"
#include "core/seams/Wait.h"
#include "core/sound/ToneOutput.h"

#include <string>
#include <string_view>
#include <vector>

namespace telvane {

class KeyerLibrary;
class PlannedTone;

class Transmission {
public:
    enum class Output { Tone, Keyer };
    enum class Binding { Ready, KeyerNotLoaded, KeyerNotOpened, NoToneDevice };
    // How the keyer is keyed: by a keying thread on the clock, or at the ends
    // of the waits (a test's virtual clock, which no thread can follow).
    enum class KeyerTiming { Thread, Waits };

    // wait: every timed wait (tests run on a virtual clock); stopped: a stop
    // of the window or the process.
    Transmission(Output output, ToneOutput& tone, KeyerLibrary& keyer, PlaybackTiming timing,
                 WaitFunction wait, StopRequest stopped,
                 KeyerTiming keyerTiming = KeyerTiming::Thread);
    ~Transmission();
    Transmission(const Transmission&) = delete;
    Transmission& operator=(const Transmission&) = delete;

    // Loads and opens the keyer, or prepares the tone device when asked to.
    // A keyer that loads but does not open stays loaded until release.
    Binding bind(bool prepareTone = true);
    // Closes a keyer whose open failed; its load is freed at release.
    void closeKeyer();
    // Closes and frees the keyer this transmission bound; done at its end.
    void release();

    // Plays a Morse text with the playback's hooks (a stop, or the tone
    // output lost, ends it); false when it ended early, with the tone cut off.
    bool play(std::string_view morse, const PlaybackHooks& hooks);
    // Sends the codes of a typed character, each part as if typed on its own:
    // the code, then the closing pause; none: the closing pause alone.
    void sendCodes(const std::vector<std::string>& codes);

    // A stop while it sounds: the key up at once (also what was handed over
    // ahead), and the tone cut off.
    void silence();

    Output output() const { return output_; }
    bool toneLost() const { return output_ == Output::Tone && tone_.lost(); }
    int stalls() const { return tone_.stalls(); }

private:
    bool plansAhead() const { return output_ == Output::Tone && tone_.keysAhead(); }
    // Keys what `send` sends: on a tone output that renders ahead, each edge
    // handed over ahead from a plan; otherwise through a held key, whose own
    // thread ends each key-down on time. `send(key, tone, keyWait, wait)`
    // returns whether it sent everything.
    template <class Send> bool keyWith(ToneOutput::Depth depth, Send send);
    // Keys what `send` sends from a plan that starts `after` from now, each
    // edge handed to `output` ahead.
    template <class Send>
    bool keyPlanned(ToneOutput& output, ToneOutput::Depth depth, ToneOutput::Clock::duration after,
                    Send send);
    bool stopping() const { return stopped_ && stopped_(); }
    bool sendParts(const std::vector<std::string>& codes, Key& key, const WaitFunction& keyWait,
                   const WaitFunction& wait);

    const Output output_;
    ToneOutput& tone_;
    KeyerLibrary& keyer_;
    const PlaybackTiming timing_;
    const WaitFunction wait_;
    const StopRequest stopped_;
    const KeyerTiming keyerTiming_;
    bool loaded_ = false;
    bool closed_ = false;
    // While it sounds: what a stop puts up.
    Key* key_ = nullptr;
    PlannedTone* plan_ = nullptr;
    bool cutOffOnStop_ = true;
};

} // namespace telvane
