#include "core/receive/ReceptionEngine.h"

#include "core/receive/FilterDetector.h"
#include "core/receive/SquelchDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace telvane {
namespace {

constexpr std::size_t kNothingRun = std::numeric_limits<std::size_t>::max();
constexpr double kFloor_db = -120;

// The whole band.
constexpr std::size_t kBacklog = 22050; // a station found late is read from two seconds back
constexpr double kSameStation_hz = 22;  // a peak this near a signal is that signal
constexpr double kOnePitch_hz = 10;     // two signals this near are one
constexpr double kRelock_hz = 6;        // a tone drifted this far from its detector's lock moves it
constexpr double kSeenWithin_hz = 12;   // a tone in the spectrum this near a signal's is its
constexpr double kTrackFollow = 0.25;   // of the spectrum's pitch taken at each row
constexpr double kToldWithin_hz = 6;    // the detector's pitch is told when this near the tone's
constexpr double kChannelHalfWidth_hz = 25; // each side of a station's pitch
constexpr double kChannelPeak = 90;         // a channel's tone is brought to this amplitude
constexpr double kMostGain = 64;
constexpr std::uint64_t kSilentAfter = 6 * 11025; // samples without keying: greyed
constexpr std::uint64_t kLetGoAfter = 60 * 11025; // greyed this long: let go
// A signal whose tone is gone from the spectrum this long sleeps: its
// detector (whose text is final by then) is not fed until the tone is back.
constexpr std::uint64_t kSleepAfter = 5 * 11025;
constexpr std::uint64_t kCandidateGone = 10 * 11025; // a candidate whose tone is gone this long
constexpr std::size_t kMostDetectors = 48;           // stations read at once
constexpr std::size_t kMostKept = 64;                // signals kept, the oldest let-go ones dropped
constexpr std::size_t kKeptText = 16384;             // bytes of final text kept of each signal
constexpr std::size_t kMostSpots = 1000;
constexpr std::uint64_t kSpotAgain = 600 * 11025; // a call is spotted again after ten minutes
constexpr std::size_t kLettersToShow = 4;         // of three elements or more: no noise
constexpr std::size_t kLettersJudged = 24;        // the latest letters of a candidate
constexpr double kLongShare = 0.45;               // of them, of three elements or more
constexpr double kFastestWpm = 60;                // a candidate read faster is noise
// A tone beside a stronger station whose marks fall within that station's
// (its key clicks, its sidebands) is no station.
constexpr std::uint64_t kSidebandSpan = 10 * 11025; // the latest marks compared
constexpr std::uint64_t kSidebandSlack = 110;       // 10 ms each side of each mark
constexpr double kSidebandReach_hz = 200;
constexpr double kSidebandBelow_db = 6; // beyond kCopyReach_hz
constexpr double kCopyReach_hz = 60;    // within it, any stronger one keying the same
constexpr double kSidebandShare = 0.5;  // of the time either is keyed, both are

// The level of a block in dB of full scale: at the pitch when it is known
// (one bin of a Goertzel filter over the block), else of all of it.
double strengthOf(std::span<const std::uint8_t> block, double pitch_hz) {
    if (block.empty())
        return kFloor_db;
    double level = 0; // amplitude, full scale 1
    if (pitch_hz > 0) {
        const double w = 2 * std::numbers::pi * pitch_hz / ReceptionEngine::kSampleRate_hz;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (const std::uint8_t sample : block) {
            const double s0 = (sample - 128.0) + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        level = 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(block.size()) / 127.0;
    } else {
        double sum = 0;
        for (const std::uint8_t sample : block)
            sum += (sample - 128.0) * (sample - 128.0);
        // A full-scale sine has an RMS of 1/sqrt(2) of its peak.
        level = std::sqrt(2 * sum / static_cast<double>(block.size())) / 127.0;
    }
    return level > 0 ? std::max(kFloor_db, 20 * std::log10(level)) : kFloor_db;
}

} // namespace

ReceptionEngine::ReceptionEngine(Options options) : options_(options) {
    signals_.push_back(makeSignal(1)); // the detector to be asked before a start
}

void ReceptionEngine::addWatcher(ReceptionWatcher* watcher) {
    if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
        watchers_.push_back(watcher);
}

void ReceptionEngine::removeWatcher(ReceptionWatcher* watcher) {
    std::erase(watchers_, watcher);
}

ReceptionEngine::Signal ReceptionEngine::makeSignal(int id) const {
    Signal signal;
    signal.id = id;
    signal.detector = makeKeyingDetector(kind_);
    signal.unchangedSince = kNothingRun;
    configure(signal);
    return signal;
}

void ReceptionEngine::configure(Signal& signal) const {
    if (auto* filter = dynamic_cast<FilterDetector*>(signal.detector.get())) {
        const std::optional<double> lock = scope_ == ReceptionScope::WholeBand
                                               ? std::optional<double>(signal.lockAt_hz)
                                               : lockedPitch_;
        if (filter->lockedPitch() != lock)
            filter->setLockedPitch(lock);
        if (filter->knownSigns() != signs_)
            filter->setKnownSigns(signs_);
    }
}

void ReceptionEngine::start(DetectorKind kind) {
    kind_ = kind;
    audio_.clear();
    heard_ = 0;
    running_ = true;
    ended_ = false;
    signals_.clear();
    if (scope_ == ReceptionScope::WholeBand)
        resetBand();
    else
        signals_.push_back(makeSignal(1));
    for (ReceptionWatcher* watcher : std::vector(watchers_))
        watcher->receptionStarted(*this);
}

std::size_t ReceptionEngine::blockSamples() const {
    if (scope_ == ReceptionScope::WholeBand)
        return std::max<std::size_t>(1, options_.bandBlockSamples);
    return kind_ == DetectorKind::Filter ? kLiveBlockSamples : kSquelchBlockSamples;
}

void ReceptionEngine::runBlock(Signal& signal, std::span<const std::uint8_t> block) {
    signal.detector->processBuffer(block, squelchLevel_);
    signal.unchangedSince = std::min(signal.unchangedSince, signal.detector->unchangedPrefix());
    const auto* filter = dynamic_cast<const FilterDetector*>(signal.detector.get());
    signal.strength_db = strengthOf(block, filter ? filter->pitch_hz() : 0);
}

void ReceptionEngine::feed(std::span<const std::uint8_t> samples) {
    if (!running_ || samples.empty())
        return;
    if (options_.keepAudio)
        audio_.insert(audio_.end(), samples.begin(), samples.end());
    if (scope_ == ReceptionScope::WholeBand)
        return feedBand(samples);
    heard_ += samples.size();
    const std::size_t size = blockSamples();
    for (Signal& signal : signals_) {
        bool ran = false;
        std::size_t at = 0;
        if (!signal.block.empty()) {
            const std::size_t take = std::min(samples.size(), size - signal.block.size());
            signal.block.insert(signal.block.end(), samples.begin(),
                                samples.begin() + static_cast<std::ptrdiff_t>(take));
            at = take;
            if (signal.block.size() == size) {
                runBlock(signal, signal.block);
                signal.block.clear();
                ran = true;
            }
        }
        // Whole blocks straight from the input, without a copy.
        for (; samples.size() - at >= size; at += size) {
            runBlock(signal, samples.subspan(at, size));
            ran = true;
        }
        signal.block.insert(signal.block.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                            samples.end());
        if (ran)
            tell(decode(signal, false, false));
    }
}

void ReceptionEngine::finish() {
    if (!running_)
        return;
    running_ = false;
    ended_ = true;
    if (scope_ == ReceptionScope::WholeBand) {
        finishBand();
        for (ReceptionWatcher* watcher : std::vector(watchers_))
            watcher->receptionEnded(*this);
        return;
    }
    for (Signal& signal : signals_) {
        if (!signal.block.empty()) {
            runBlock(signal, signal.block);
            signal.block.clear();
        }
        tell(decode(signal, false, true));
    }
    for (ReceptionWatcher* watcher : std::vector(watchers_))
        watcher->receptionEnded(*this);
}

ReceptionChange ReceptionEngine::decode(Signal& signal, bool restart, bool ended) {
    ReceptionChange change;
    change.signal = signal.id;
    change.restarted = restart;
    change.symbolsChanged = restart || signal.unchangedSince != kNothingRun || ended;
    const std::string& symbols = signal.detector->symbolText();
    const std::size_t unchanged = std::min(signal.unchangedSince, symbols.size());
    signal.unchangedSince = kNothingRun;
    if (restart) {
        signal.live.reset();
        signal.decoder.reset();
        signal.finalText.clear();
        signal.pending.clear();
        signal.decodedOnce = false;
    }
    if (!tables_.table) {
        // Nothing to read the symbols with: no text.
        change.textChanged = restart || !signal.finalText.empty() || !signal.pending.empty();
        if (change.textChanged) {
            signal.finalText.clear();
            signal.pending.clear();
            signal.live.reset();
            signal.decoder.reset();
            signal.decodedOnce = false;
            change.restarted = true;
        }
        return change;
    }
    const LoadedTable& table = *tables_.table;
    const TableLookup lookup = [&table](const std::string& key, std::int32_t direction) {
        return table.find(key, direction);
    };
    std::optional<SwitchTable> switchTable;
    if (tables_.switchTable)
        switchTable = switchTableOf(*tables_.switchTable);
    const SwitchTable* switching = switchTable ? &*switchTable : nullptr;
    if (finalAsItGoes()) {
        const LiveText::Step step =
            signal.live.update(symbols, signal.detector->finalLength(), lookup, ended, switching);
        change.finalAdded = step.finalAdded;
        change.pending = step.pending;
        change.textChanged = step.changed || restart;
    } else {
        // The squelch detector classifies all of it anew with each longest
        // mark: its whole text is the tail until the reception ends.
        const std::string& whole =
            signal.decoder.decode(symbols, signal.decodedOnce ? unchanged : 0, lookup, switching);
        signal.decodedOnce = true;
        if (ended) {
            change.finalAdded = whole.substr(std::min(signal.finalText.size(), whole.size()));
            change.pending.clear();
        } else {
            change.pending = whole;
        }
        change.textChanged =
            restart || change.pending != signal.pending || !change.finalAdded.empty();
    }
    signal.finalText += change.finalAdded;
    signal.pending = change.pending;
    if (restart)
        change.finalAdded = signal.finalText;
    return change;
}

void ReceptionEngine::tell(const ReceptionChange& change) {
    for (ReceptionWatcher* watcher : std::vector(watchers_))
        watcher->receptionChanged(*this, change);
}

void ReceptionEngine::setTables(ReceptionTables tables) {
    tables_ = std::move(tables);
    std::vector<std::string> signs;
    if (tables_.table)
        signs = tables_.table->signs();
    if (tables_.switchTable) {
        const std::vector<std::string> other = tables_.switchTable->signs();
        signs.insert(signs.end(), other.begin(), other.end());
    }
    signs_ = tables_.table ? FilterDetector::signSet(std::move(signs)) : std::vector<std::string>{};
    for (Signal& signal : signals_) {
        configure(signal);
        tell(decode(signal, true, ended_));
        signal.wordsFrom = signal.finalText.size(); // its calls were heard already
    }
    for (Signal& candidate : candidates_) {
        configure(candidate);
        decode(candidate, true, ended_);
    }
}

void ReceptionEngine::releaseAudio() {
    audio_.clear();
    audio_.shrink_to_fit();
}

void ReceptionEngine::setLockedPitch(std::optional<double> pitch_hz) {
    lockedPitch_ = pitch_hz;
    for (Signal& signal : signals_)
        configure(signal);
}

void ReceptionEngine::setDetector(DetectorKind kind) {
    kind_ = kind;
    if (scope_ == ReceptionScope::WholeBand)
        return; // read with the filter detector whatever the kind
    readAgain();
}

void ReceptionEngine::setScope(ReceptionScope scope) {
    if (scope == scope_)
        return;
    scope_ = scope;
    if (running_ || ended_)
        readAgain();
}

std::optional<std::size_t> ReceptionEngine::indexOf(int id) const {
    for (std::size_t i = 0; i < signals_.size(); ++i)
        if (signals_[i].id == id)
            return i;
    return std::nullopt;
}

void ReceptionEngine::readAgain() {
    if (scope_ == ReceptionScope::WholeBand) {
        signals_.clear();
        resetBand();
        // The band is read from the sound kept; what was not kept still counts.
        const std::uint64_t heard = heard_;
        heard_ = heard - std::min<std::uint64_t>(heard, audio_.size());
        feedBand(audio_);
        heard_ = heard;
        if (ended_)
            finishBand();
        return;
    }
    signals_.clear();
    signals_.push_back(makeSignal(1));
    const std::size_t size = blockSamples();
    for (Signal& signal : signals_) {
        // As the sound came, in the detector's blocks; a reception that ended
        // has its last short block too.
        std::size_t at = 0;
        for (; audio_.size() - at >= size; at += size)
            runBlock(signal, std::span(audio_).subspan(at, size));
        signal.block.assign(audio_.begin() + static_cast<std::ptrdiff_t>(at), audio_.end());
        if (ended_ && !signal.block.empty()) {
            runBlock(signal, signal.block);
            signal.block.clear();
        }
        tell(decode(signal, true, ended_));
    }
}

SignalReport ReceptionEngine::report(std::size_t index) const {
    const Signal& signal = signals_.at(index);
    SignalReport report;
    report.id = signal.id;
    report.strength_db = signal.strength_db;
    report.finalText = signal.finalText;
    report.pending = signal.pending;
    report.snr_db = signal.snr_db;
    report.active = signal.active;
    report.lastHeardSample = signal.lastHeard;
    report.callSign = signal.calls.call();
    if (const auto* filter = dynamic_cast<const FilterDetector*>(signal.detector.get())) {
        report.pitch_hz = filter->pitch_hz();
        report.reading = running_ && signal.active && filter->readingSignal();
        report.wpm = filter->wpm();
        if (scope_ == ReceptionScope::WholeBand) {
            if (report.pitch_hz == 0 ||
                std::abs(report.pitch_hz - signal.track_hz) > kToldWithin_hz)
                report.pitch_hz = signal.track_hz;
            if (report.wpm == 0)
                report.wpm = signal.wpm; // silent: the speed it was read at
        }
    } else if (const auto* squelch = dynamic_cast<const SquelchDetector*>(signal.detector.get())) {
        // The longest mark is a dash of three units.
        if (squelch->longestMark() > 0)
            report.wpm = 1.2 / (squelch->longestMark() / kSampleRate_hz / 3);
        report.reading = running_ && report.wpm > 0;
    }
    return report;
}

std::string ReceptionEngine::text(std::size_t index) const {
    const Signal& signal = signals_.at(index);
    return signal.finalText + signal.pending;
}

// The whole band.

void ReceptionEngine::resetBand() {
    scanner_.reset();
    candidates_.clear();
    backlog_.assign(kBacklog, 128);
    backlogAt_ = 0;
    nextId_ = 1;
    spots_.clear();
}

void ReceptionEngine::feedBand(std::span<const std::uint8_t> samples) {
    // In pieces that end where the spectrum's rows end, so that a station
    // found in a row is read from the sound up to that row.
    while (!samples.empty()) {
        const std::size_t toRow =
            BandScanner::kHop - static_cast<std::size_t>(heard_ % BandScanner::kHop);
        const std::span<const std::uint8_t> piece = samples.first(std::min(toRow, samples.size()));
        samples = samples.subspan(piece.size());
        for (const std::uint8_t sample : piece) {
            backlog_[backlogAt_] = sample;
            backlogAt_ = (backlogAt_ + 1) % kBacklog;
        }
        heard_ += piece.size();
        for (Signal& signal : signals_)
            if (signal.channel && !signal.asleep)
                pushChannel(signal, piece, true);
        for (Signal& candidate : candidates_)
            pushChannel(candidate, piece, false);
        bool row = false;
        scanner_.take(piece, [&row](std::uint64_t) { row = true; });
        if (row)
            bandRow();
        // Candidates whose letters show a station become signals; those
        // keyed by a stronger station's key are its sidebands, and stay out.
        for (std::size_t i = 0; i < candidates_.size();) {
            Signal& candidate = candidates_[i];
            if (!candidate.sideband && keyedLetters(candidate)) {
                candidate.sideband = sidebandOf(candidate);
                if (!candidate.sideband) {
                    promote(i);
                    continue;
                }
            }
            ++i;
        }
    }
}

void ReceptionEngine::pushChannel(Signal& signal, std::span<const std::uint8_t> samples,
                                  bool tellIt) {
    signal.channel->run(samples, signal.channelled);
    const std::span<const std::uint8_t> channelled(signal.channelled);
    const std::size_t size = blockSamples();
    bool ran = false;
    std::size_t at = 0;
    while (at < channelled.size()) {
        const std::size_t take = std::min(channelled.size() - at, size - signal.block.size());
        signal.block.insert(signal.block.end(),
                            channelled.begin() + static_cast<std::ptrdiff_t>(at),
                            channelled.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
        if (signal.block.size() == size) {
            runBlock(signal, signal.block);
            signal.block.clear();
            ran = true;
        }
    }
    if (!ran)
        return;
    const ReceptionChange change = decode(signal, false, false);
    if (tellIt) {
        tell(change);
        afterBlock(signal, true);
    } else {
        afterBlock(signal, false);
    }
}

void ReceptionEngine::afterBlock(Signal& signal, bool shown) {
    const auto* filter = dynamic_cast<const FilterDetector*>(signal.detector.get());
    if (filter && filter->readingSignal())
        signal.wpm = filter->wpm();
    // The final text kept short: whoever shows it keeps its own.
    if (signal.finalText.size() > kKeptText) {
        const std::size_t drop = signal.finalText.size() - kKeptText / 2;
        signal.finalText.erase(0, drop);
        signal.wordsFrom -= std::min(signal.wordsFrom, drop);
    }
    if (shown)
        listen(signal, false);
}

bool ReceptionEngine::keyedLetters(const Signal& signal) const {
    // Noise keys mostly letters of one or two elements (E T I A N M); a
    // station's text, plain language as much as calls and figures, has about
    // half its letters of three elements or more. Of the latest letters read,
    // a few and a good share must be such.
    const std::string& symbols = signal.detector->symbolText();
    std::size_t letters = 0, long3 = 0, elements = 0;
    for (auto c = symbols.rbegin(); c != symbols.rend() && letters < kLettersJudged; ++c) {
        if (*c != ' ') {
            ++elements;
            continue;
        }
        if (elements > 0) {
            ++letters;
            long3 += elements >= 3 ? 1 : 0;
        }
        elements = 0;
    }
    if (elements > 0 && letters < kLettersJudged) {
        ++letters;
        long3 += elements >= 3 ? 1 : 0;
    }
    // Noise read as keying is mostly read fast, faster than hands or keyers send.
    const auto* filter = dynamic_cast<const FilterDetector*>(signal.detector.get());
    const double wpm = filter && filter->wpm() > 0 ? filter->wpm() : signal.wpm;
    return long3 >= kLettersToShow &&
           static_cast<double>(long3) >= kLongShare * static_cast<double>(letters) &&
           wpm <= kFastestWpm;
}

// Its marks, in samples of the reception, over the latest seconds.
std::vector<MarkSpan> ReceptionEngine::latestMarks(const Signal& signal) const {
    const std::uint64_t from = heard_ - std::min<std::uint64_t>(heard_, kSidebandSpan);
    std::vector<MarkSpan> spans = signal.detector->markSpans();
    for (MarkSpan& span : spans) {
        span.begin += signal.origin;
        span.end += signal.origin;
    }
    std::erase_if(spans, [from](const MarkSpan& span) { return span.end <= from; });
    return spans;
}

// Whether two signals are keyed by one key: their marks, each widened a
// little, overlap for most of the time either is keyed (the time both are
// keyed over the time either is). Two stations keyed apart seldom reach half.
bool ReceptionEngine::keyedAlike(const std::vector<MarkSpan>& one,
                                 const std::vector<MarkSpan>& other) {
    auto widened = [](MarkSpan span) {
        span.begin -= std::min(span.begin, kSidebandSlack);
        span.end += kSidebandSlack;
        return span;
    };
    std::uint64_t mine = 0, theirs = 0, both = 0;
    for (const MarkSpan& a : one)
        mine += widened(a).end - widened(a).begin;
    for (const MarkSpan& b : other)
        theirs += widened(b).end - widened(b).begin;
    for (const MarkSpan& a : one)
        for (const MarkSpan& b : other) {
            const std::uint64_t from = std::max(widened(a).begin, widened(b).begin);
            const std::uint64_t to = std::min(widened(a).end, widened(b).end);
            if (to > from)
                both += to - from;
        }
    const std::uint64_t either = mine + theirs - std::min(both, mine + theirs);
    return either > 0 && static_cast<double>(both) > kSidebandShare * static_cast<double>(either);
}

bool ReceptionEngine::sidebandOf(const Signal& candidate) const {
    const std::vector<MarkSpan> own = latestMarks(candidate);
    if (own.empty())
        return false;
    const double level = scanner_.levelAt(candidate.track_hz);
    auto keyedBy = [&](const Signal& signal) {
        if (&signal == &candidate || !signal.channel)
            return false;
        const double apart = std::abs(signal.track_hz - candidate.track_hz);
        const double stronger = scanner_.levelAt(signal.track_hz) - level;
        if (apart > kSidebandReach_hz || stronger < (apart < kCopyReach_hz ? 0 : kSidebandBelow_db))
            return false;
        return keyedAlike(own, latestMarks(signal));
    };
    // A stronger signal, or a stronger station not shown yet.
    return std::any_of(signals_.begin(), signals_.end(), keyedBy) ||
           std::any_of(candidates_.begin(), candidates_.end(), keyedBy);
}

void ReceptionEngine::dropCopiesOf(const Signal& added) {
    // A weaker signal beside it keyed by its key was this station, read
    // through its skirt before its own tone stood out: the two are one.
    std::vector<MarkSpan> own;
    const double level = scanner_.levelAt(added.track_hz);
    for (Signal& signal : signals_) {
        if (&signal == &added || !signal.channel ||
            std::abs(signal.track_hz - added.track_hz) >= kCopyReach_hz ||
            scanner_.levelAt(signal.track_hz) > level)
            continue;
        if (own.empty())
            own = latestMarks(added);
        if (!keyedAlike(latestMarks(signal), own))
            continue;
        letGo(signal);
        if (signal.active) {
            signal.active = false;
            signal.silentSince = heard_;
            for (ReceptionWatcher* watcher : std::vector(watchers_))
                watcher->signalActivity(*this, signal.id, false);
        }
    }
}

void ReceptionEngine::promote(std::size_t candidate) {
    Signal signal = std::move(candidates_[candidate]);
    candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(candidate));
    signal.id = nextId_++;
    signal.lastHeard = heard_;
    signal.active = true;
    signals_.push_back(std::move(signal));
    // The oldest signals let go of are forgotten.
    while (signals_.size() > kMostKept) {
        const auto old = std::find_if(signals_.begin(), signals_.end(),
                                      [](const Signal& s) { return !s.channel; });
        if (old == signals_.end())
            break;
        const int id = old->id;
        signals_.erase(old);
        for (ReceptionWatcher* watcher : std::vector(watchers_))
            watcher->signalRemoved(*this, id);
    }
    Signal& added = signals_.back();
    for (ReceptionWatcher* watcher : std::vector(watchers_))
        watcher->signalAdded(*this, added.id);
    ReceptionChange change;
    change.signal = added.id;
    change.restarted = true;
    change.finalAdded = added.finalText;
    change.pending = added.pending;
    change.textChanged = true;
    change.symbolsChanged = true;
    tell(change);
    listen(added, false);
    dropCopiesOf(added);
}

void ReceptionEngine::listen(Signal& signal, bool ended) {
    // Each whole word once, as it becomes final.
    const std::string& text = signal.finalText;
    std::size_t at = std::min(signal.wordsFrom, text.size());
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        if (space == std::string::npos && !ended)
            break;
        const std::size_t end = space == std::string::npos ? text.size() : space;
        if (end > at) {
            const auto heard =
                signal.calls.word(std::string_view(text).substr(at, end - at), heard_);
            // A call spotted lately, from any signal (an image of the station
            // elsewhere in the band, the station again after a pause), is
            // not spotted again: a cluster would take it for a new spot.
            const bool lately =
                heard && std::any_of(spots_.begin(), spots_.end(), [&](const Spot& earlier) {
                    return earlier.call == heard->call && heard_ - earlier.sample < kSpotAgain;
                });
            if (heard && heard->spot && !lately) {
                const SignalReport now =
                    report(static_cast<std::size_t>(&signal - signals_.data()));
                Spot spot{signal.id,  heard->call, now.pitch_hz, now.wpm,
                          now.snr_db, heard_,      heard->cq};
                spots_.push_back(spot);
                if (spots_.size() > kMostSpots)
                    spots_.erase(spots_.begin());
                for (ReceptionWatcher* watcher : std::vector(watchers_))
                    watcher->spotFound(*this, spot);
            }
        }
        at = end + (space == std::string::npos ? 0 : 1);
    }
    signal.wordsFrom = at;
}

void ReceptionEngine::addCandidate(double pitch_hz, double level_db) {
    Signal signal;
    signal.detector = std::make_unique<FilterDetector>();
    signal.unchangedSince = kNothingRun;
    signal.lockAt_hz = pitch_hz;
    signal.track_hz = pitch_hz;
    const double amplitude = std::max(BandScanner::amplitudeOf(level_db), 0.1);
    signal.channel = std::make_unique<ChannelFilter>(
        pitch_hz, kChannelHalfWidth_hz, std::clamp(kChannelPeak / amplitude, 1.0, kMostGain));
    configure(signal);
    // Read from a little before the tone was found: its first letters.
    const std::size_t back = static_cast<std::size_t>(std::min<std::uint64_t>(heard_, kBacklog));
    signal.origin = heard_ - back;
    signal.lastSeen = heard_;
    signal.lastHeard = heard_;
    candidates_.push_back(std::move(signal));
    pushChannel(candidates_.back(), latest(back), false);
}

std::vector<std::uint8_t> ReceptionEngine::latest(std::size_t count) const {
    count = std::min(count, kBacklog);
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = backlog_[(backlogAt_ + kBacklog - count + i) % kBacklog];
    return samples;
}

void ReceptionEngine::letGo(Signal& signal) {
    signal.channel.reset();
    signal.channelled = {};
    signal.block = {};
}

void ReceptionEngine::bandRow() {
    // Each signal's tone: its strength, its drift.
    auto follow = [&](Signal& signal) {
        // The tone as the spectrum sees it: the channel and the detector's
        // lock go with it when it drifts. The detector's own finer pitch is
        // only told.
        const double seen = scanner_.peakNear(signal.track_hz, kSeenWithin_hz);
        if (seen > 0) {
            signal.track_hz += kTrackFollow * (seen - signal.track_hz);
            signal.lastSeen = heard_;
            // Keying heard: its tone in the spectrum and its detector reading.
            const auto* filter = dynamic_cast<const FilterDetector*>(signal.detector.get());
            if (!signal.asleep && filter && filter->readingSignal())
                signal.lastHeard = heard_;
            // Its strength at its best over the latest seconds its tone was
            // seen: the peak of each second, the highest of the last ten. A
            // gap, the tail of its last mark or silence do not lower it.
            // When the band falls quiet at once, the tail of its tone over
            // the vanishing noise is no reading of it.
            if (!scanner_.quietened(signal.track_hz)) {
                const std::uint64_t second = heard_ / 11025;
                auto& best = signal.snrSeconds[second % signal.snrSeconds.size()];
                const double snr = scanner_.snrAt(signal.track_hz);
                best = best.second == second ? std::pair(std::max(best.first, snr), second)
                                             : std::pair(snr, second);
                double top = snr;
                for (const auto& [value, at] : signal.snrSeconds)
                    if (at + signal.snrSeconds.size() > second && at <= second)
                        top = std::max(top, value);
                if (filter && filter->readingSignal())
                    signal.snr_db = top;
            }
        }
        if (signal.asleep && seen > 0) {
            // Awake: the sound since it fell asleep, as far as it is kept.
            signal.asleep = false;
            const auto back = static_cast<std::size_t>(
                std::min<std::uint64_t>(heard_ - signal.sleptAt, kBacklog));
            signal.origin += heard_ - back - signal.sleptAt; // the detector missed the rest
            pushChannel(signal, latest(back), true);
        } else if (!signal.asleep && signal.id != 0 && heard_ - signal.lastSeen >= kSleepAfter) {
            signal.asleep = true;
            signal.sleptAt = heard_;
        }
        if (std::abs(signal.track_hz - signal.channel->pitch_hz()) > 0.5)
            signal.channel->setPitch(signal.track_hz);
        if (std::abs(signal.track_hz - signal.lockAt_hz) > kRelock_hz) {
            signal.lockAt_hz = signal.track_hz;
            configure(signal);
        }
        return signal.track_hz;
    };
    std::vector<std::pair<double, double>> taken; // pitch, level of each station read
    for (Signal& signal : signals_) {
        if (!signal.channel)
            continue;
        const double pitch = follow(signal);
        taken.emplace_back(pitch, scanner_.levelAt(pitch));
        // Silence greys it; keying again brings it back; long silence lets it go.
        const bool active = heard_ - signal.lastHeard < kSilentAfter;
        if (active != signal.active) {
            signal.active = active;
            signal.silentSince = heard_;
            for (ReceptionWatcher* watcher : std::vector(watchers_))
                watcher->signalActivity(*this, signal.id, active);
        }
        if (!signal.active && heard_ - signal.silentSince >= kLetGoAfter)
            letGo(signal);
    }
    // Two signals on one pitch are one: the younger goes.
    for (std::size_t i = 0; i < signals_.size(); ++i)
        for (std::size_t j = i + 1; j < signals_.size(); ++j) {
            Signal& older = signals_[i];
            Signal& younger = signals_[j];
            if (!older.channel || !younger.channel ||
                std::abs(older.track_hz - younger.track_hz) > kOnePitch_hz)
                continue;
            letGo(younger);
            if (younger.active) {
                younger.active = false;
                younger.silentSince = heard_;
                for (ReceptionWatcher* watcher : std::vector(watchers_))
                    watcher->signalActivity(*this, younger.id, false);
            }
        }
    for (std::size_t i = 0; i < candidates_.size();) {
        Signal& candidate = candidates_[i];
        const double pitch = follow(candidate);
        bool gone = heard_ - candidate.lastSeen >= kCandidateGone;
        for (const auto& [other, level] : taken)
            gone = gone || std::abs(other - pitch) < kOnePitch_hz;
        if (gone) {
            candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        taken.emplace_back(pitch, scanner_.levelAt(pitch));
        ++i;
    }
    // New stations: lasting peaks away from every one read, and no sideband
    // of a much stronger one (its keying clicks).
    for (const BandScanner::Peak& peak : scanner_.peaks()) {
        if (signals_.size() + candidates_.size() >= kMostKept + kMostDetectors)
            break;
        std::size_t reading = candidates_.size();
        for (const Signal& signal : signals_)
            reading += signal.channel ? 1 : 0;
        if (reading >= kMostDetectors)
            break;
        bool known = false;
        for (const auto& [pitch, level] : taken) {
            const double apart = std::abs(pitch - peak.pitch_hz);
            if (apart < kSameStation_hz || (apart < 60 && level - peak.level_db > 15) ||
                (apart < 150 && level - peak.level_db > 25)) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        addCandidate(peak.pitch_hz, peak.level_db);
        taken.emplace_back(peak.pitch_hz, peak.level_db);
    }
}

void ReceptionEngine::finishBand() {
    for (Signal& signal : signals_) {
        if (!signal.channel)
            continue;
        if (!signal.block.empty()) {
            runBlock(signal, signal.block);
            signal.block.clear();
        }
        tell(decode(signal, false, true));
        listen(signal, true);
    }
    for (std::size_t i = 0; i < candidates_.size();) {
        Signal& candidate = candidates_[i];
        if (!candidate.block.empty()) {
            runBlock(candidate, candidate.block);
            candidate.block.clear();
        }
        decode(candidate, false, true);
        if (!candidate.sideband && keyedLetters(candidate) && !sidebandOf(candidate)) {
            promote(i);
            listen(signals_.back(), true);
        } else {
            ++i;
        }
    }
    candidates_.clear();
}

} // namespace telvane
