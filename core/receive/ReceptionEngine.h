#pragma once
// One reception, from the samples to the text. The engine takes the sound in
// blocks of any size, hands it to each signal's keying detector in the blocks
// that detector reads (two seconds for the squelch detector, as the capture
// always gave them; 95 ms for the filter detector), decodes the symbols with
// the tables it was given (read once, and again only when the user picks
// others), and keeps each signal's text: the part that no later sound changes
// and the provisional tail. Whoever shows the reception watches it; nothing of
// it is kept in a window.
//
// Every signal has its own detector and text. In the one-signal scope one is
// read, the one the detector finds or the pitch the user locked. In the
// whole-band scope a shared spectrum (BandScanner) finds every station between
// 150 and 3000 Hz as it starts; each is read by a filter detector of its own,
// held to its pitch, from the station's channel (ChannelFilter) of the sound.
// A station becomes a signal once it keyed letters that noise seldom makes
// (a few of three elements or more), greys after a few seconds of silence and
// is let go a minute later; its call sign is heard from its words
// (CallListener), and a call heard twice in a row is a spot.

#include "core/codetable/LoadedTable.h"
#include "core/conversion/MorseConversion.h"
#include "core/receive/BandScanner.h"
#include "core/receive/CallSigns.h"
#include "core/receive/ChannelFilter.h"
#include "core/receive/KeyingDetector.h"
#include "core/receive/LiveText.h"
#include "core/receive/ReceivedTextDecoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telvane {

class ReceptionEngine;

// One signal as the one-station reading has it, or every signal of the band.
enum class ReceptionScope { OneSignal, WholeBand };

// The tables a reception is read with.
struct ReceptionTables {
    std::shared_ptr<const LoadedTable> table;       // null: the symbols are not decoded
    std::shared_ptr<const LoadedTable> switchTable; // null: no switching (ホレ/ラタ)
};

// What is known of one signal now.
struct SignalReport {
    int id = 0;
    double pitch_hz = 0;       // 0: not known (the squelch detector hears no pitch)
    double wpm = 0;            // 0: nothing read yet
    double strength_db = -120; // the latest block at the pitch (or all of it), dB of full scale
    bool reading = false;      // a signal is being read now
    std::string finalText;     // code page 932; no later sound changes it
    std::string pending;       // the provisional tail
    // Of the whole band (in the one-signal scope as shown):
    double snr_db = 0;                 // over the noise near its pitch, in 2500 Hz
    bool active = true;                // false once silent a while: its row greys
    std::uint64_t lastHeardSample = 0; // where it keyed last, in samples of the reception
    std::string callSign;              // the call heard (after DE, or with CQ); empty while none
};

// A call read twice in a row from one signal.
struct Spot {
    int signal = 0; // the signal's id
    std::string call;
    double pitch_hz = 0, wpm = 0, snr_db = 0;
    std::uint64_t sample = 0; // where in the reception it was spotted
    bool cq = false;          // the station was calling CQ
};

// What changed in one signal's text.
struct ReceptionChange {
    int signal = 0;
    // The text was read anew (other tables, another detector): finalAdded is
    // the whole final text, not an addition.
    bool restarted = false;
    std::string finalAdded; // appended to the final text
    std::string pending;    // the tail now, replacing the last one
    bool textChanged = false;
    bool symbolsChanged = false;
};

// Told on the thread that drives the engine.
class ReceptionWatcher {
public:
    virtual ~ReceptionWatcher() = default;
    virtual void receptionStarted(const ReceptionEngine&) {}
    virtual void receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) = 0;
    virtual void receptionEnded(const ReceptionEngine&) {}
    // The whole band: a signal was added (its text follows as a change that
    // restarts it), went silent or came back, or was let go of (the oldest
    // silent ones, so that the list stays short over hours); a spot.
    virtual void signalAdded(const ReceptionEngine&, int /*id*/) {}
    virtual void signalActivity(const ReceptionEngine&, int /*id*/, bool /*active*/) {}
    virtual void signalRemoved(const ReceptionEngine&, int /*id*/) {}
    virtual void spotFound(const ReceptionEngine&, const Spot&) {}
};

class ReceptionEngine {
public:
    static constexpr std::size_t kSquelchBlockSamples = 22050; // two seconds at 11025/s
    static constexpr double kSampleRate_hz = 11025;

    struct Options {
        // Every sample is kept (the waveform, another detector on the same
        // sound); a stream read on the command line keeps none.
        bool keepAudio = true;
        // The whole band's detectors take the sound in blocks of this many
        // samples: the live block shows text as soon as it is keyed; a
        // recording read to its end goes faster in longer ones.
        std::size_t bandBlockSamples = kLiveBlockSamples;
    };

    ReceptionEngine() : ReceptionEngine(Options{}) {}
    explicit ReceptionEngine(Options options);
    ReceptionEngine(const ReceptionEngine&) = delete;
    ReceptionEngine& operator=(const ReceptionEngine&) = delete;

    void addWatcher(ReceptionWatcher* watcher);
    void removeWatcher(ReceptionWatcher* watcher);

    // A reception begins: the last one is forgotten.
    void start(DetectorKind kind);
    // Samples as they come: unsigned 8-bit at 11025/s, silence 128.
    void feed(std::span<const std::uint8_t> samples);
    // The end of the sound: what is left of a block goes through the detector
    // and all the text becomes final.
    void finish();
    bool running() const { return running_; }

    // Another detector reads the reception so far anew (when the sound was kept).
    void setDetector(DetectorKind kind);
    DetectorKind detectorKind() const { return kind_; }
    // Other tables: the text is decoded anew.
    void setTables(ReceptionTables tables);
    const ReceptionTables& tables() const { return tables_; }
    // The squelch level, read by the squelch detector from the next block on.
    void setSquelchLevel(std::int32_t level) { squelchLevel_ = level; }
    // A pitch chosen by the user holds the filter detectors to it; none: they
    // search. Kept over start().
    void setLockedPitch(std::optional<double> pitch_hz);
    std::optional<double> lockedPitch() const { return lockedPitch_; }

    // One signal or every signal of the band. Kept over start(); changed while
    // a reception runs, the kept sound is read anew in the new scope (the
    // signals of before are let go without being told). The whole band is
    // read with the filter detector whatever kind start() was given, and
    // without a locked pitch.
    void setScope(ReceptionScope scope);
    ReceptionScope scope() const { return scope_; }
    // Ids are stable and never reused within a reception; indexes follow the
    // order of adding (a signal let go takes its index with it).
    std::optional<std::size_t> indexOf(int id) const;
    // The spots of the reception, oldest first (the latest thousand).
    const std::vector<Spot>& spots() const { return spots_; }

    // The samples of the reception, when they are kept.
    const std::vector<std::uint8_t>& audio() const { return audio_; }
    // The kept samples are let go (the window that showed them closed).
    void releaseAudio();
    // Samples fed since the start.
    std::uint64_t samplesHeard() const { return heard_; }
    // The samples a detector takes at a time.
    std::size_t blockSamples() const;

    std::size_t signalCount() const { return signals_.size(); }
    SignalReport report(std::size_t index = 0) const;
    const KeyingDetector& detector(std::size_t index = 0) const {
        return *signals_.at(index).detector;
    }
    // The whole text of a signal: the final text and its tail.
    std::string text(std::size_t index = 0) const;

private:
    struct Signal {
        int id = 0;
        std::unique_ptr<KeyingDetector> detector;
        std::vector<std::uint8_t> block; // samples gathered for the detector's next block
        std::size_t unchangedSince = 0;  // symbols unchanged since the last decode
        bool decodedOnce = false;
        LiveText live;               // a detector that makes its text final as it goes
        ReceivedTextDecoder decoder; // one that reclassifies all of it
        std::string finalText;
        std::string pending;
        double strength_db = -120;
        // The whole band.
        std::unique_ptr<ChannelFilter> channel; // null: the signal was let go
        std::vector<std::uint8_t> channelled;   // the channel of the latest samples
        double lockAt_hz = 0;
        double track_hz = 0; // the tone's pitch in the shared spectrum
        double wpm = 0;      // the latest speed read
        double snr_db = 0;
        std::array<std::pair<double, std::uint64_t>, 10> snrSeconds{}; // the best of each second
        bool active = true;
        std::uint64_t origin = 0;    // the sample of the reception its detector began at
        std::uint64_t lastHeard = 0; // where it was keying last
        std::uint64_t lastSeen = 0;  // where the spectrum saw its tone last
        std::uint64_t silentSince = 0;
        bool asleep = false;   // its tone gone: its detector waits
        bool sideband = false; // a candidate keyed by a stronger station's key
        std::uint64_t sleptAt = 0;
        std::size_t wordsFrom = 0; // of the final text: the words not yet listened to
        CallListener calls;
    };

    Signal makeSignal(int id) const;
    void configure(Signal& signal) const;
    void runBlock(Signal& signal, std::span<const std::uint8_t> block);
    // Decodes what is new; `restart` decodes all of it anew.
    ReceptionChange decode(Signal& signal, bool restart, bool ended);
    void tell(const ReceptionChange& change);
    void readAgain(); // the kept sound through fresh detectors
    bool finalAsItGoes() const {
        return kind_ == DetectorKind::Filter || scope_ == ReceptionScope::WholeBand;
    }
    // The whole band.
    void resetBand();
    void feedBand(std::span<const std::uint8_t> samples);
    void bandRow();
    void addCandidate(double pitch_hz, double level_db);
    void pushChannel(Signal& signal, std::span<const std::uint8_t> samples, bool tellIt);
    void afterBlock(Signal& signal, bool shown);
    bool keyedLetters(const Signal& signal) const;
    std::vector<MarkSpan> latestMarks(const Signal& signal) const;
    static bool keyedAlike(const std::vector<MarkSpan>& one, const std::vector<MarkSpan>& other);
    bool sidebandOf(const Signal& candidate) const;
    void dropCopiesOf(const Signal& added);
    void promote(std::size_t candidate);
    void listen(Signal& signal, bool ended);
    void letGo(Signal& signal);
    std::vector<std::uint8_t> latest(std::size_t count) const; // of the backlog
    void finishBand();

    Options options_;
    std::vector<ReceptionWatcher*> watchers_;
    DetectorKind kind_ = DetectorKind::Squelch;
    ReceptionTables tables_;
    std::vector<std::string> signs_; // of the tables, as the filter detector mends with them
    std::int32_t squelchLevel_ = 0;
    std::optional<double> lockedPitch_;
    std::vector<std::uint8_t> audio_;
    std::uint64_t heard_ = 0;
    bool running_ = false;
    bool ended_ = false;
    std::vector<Signal> signals_;
    // The whole band.
    ReceptionScope scope_ = ReceptionScope::OneSignal;
    BandScanner scanner_;
    std::vector<Signal> candidates_;    // stations heard, not yet shown as signals
    std::vector<std::uint8_t> backlog_; // the latest seconds, for a station found late
    std::size_t backlogAt_ = 0;
    int nextId_ = 1;
    std::vector<Spot> spots_;
};

} // namespace telvane
