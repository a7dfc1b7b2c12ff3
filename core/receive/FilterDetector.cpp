#include "core/receive/FilterDetector.h"

#include "core/codetable/CodeRecord.h"

#include <algorithm>
#include <cmath>

namespace telvane {
namespace {

constexpr double kRate_hz = ToneMixer::kRate_hz;
constexpr int kDecimation = ToneMixer::kDecimation;
constexpr double kStepRate_hz = ToneMixer::kStepRate_hz;
constexpr std::size_t kFft = PitchSearch::kFft;
constexpr std::size_t kDelay = 6 * kFft;
constexpr double kFinalAfter_s = 3.0;        // a run this old is classified for good
constexpr std::size_t kContextRuns = 48;     // final runs kept to judge the next ones
constexpr std::ptrdiff_t kClusterReach = 48; // runs each side that form the clusters
// A mark this many dots long is no element (a dash is three): a carrier.
constexpr double kCarrierDots = 9;
// Elements in a row before the speed they give is shown.
constexpr int kMarksForASpeed = 2;
constexpr double kStartDot_ms = 35;      // short enough not to merge 50 WPM dots
constexpr std::size_t kRecentRuns = 16;  // runs of the latest letters: a new speed
constexpr double kNewSpeed = 1.6;        // when their dot differs by this factor
constexpr std::size_t kMostElements = 6; // in a letter of any table (Latin, Wabun)
constexpr double kSplitGapFactor = 1.3;  // a gap that long beside the others can part letters
// A dash broken by a dip: the dip no longer than this share of an element
// gap, the whole at least this share of a dash.
constexpr double kBrokenDip = 0.5;
constexpr double kBrokenWhole = 0.85;
constexpr double kMendWithin = 0.5; // a call nearer its limit (log of the ratio) may be taken back
constexpr std::size_t kEnvelopeSteps = 16384; // steps of the envelope kept: about 12 s
constexpr std::uint64_t kLongestWord = 8000;  // steps: a longer word is read by the cuts alone
constexpr double kWordMargin = 1.5;           // dots of the gaps beside a word weighed with it
// The letters the cuts read stay unless others are likelier by this (nats).
constexpr double kKeepCut = 2;
constexpr std::size_t kToneReach = 2; // marks each side whose tone's median is a mark's
// Marks this long at least (steps) tell the tone's power: noise's own short
// marks among them are far fewer than the tone's, whose level the selection
// of only the heard ones would overstate.
constexpr std::uint64_t kToneMarkSteps = 20;
constexpr std::size_t kShownWords = 32; // words of the newest text kept as read
// A word whose tone lies this far (dB) over the noise in the filter is read
// by the cuts alone.
constexpr double kLikelyBelow_db = 17;
// And of a fading tone whose peaks lie far above the noise, this far.
constexpr double kFadingLikelyBelow_db = 16;

double steps(double ms) {
    return ms * kStepRate_hz / 1000;
}

} // namespace

FilterDetector::Chain::Chain()
    : delay_(kDelay, 128), envelope_(kEnvelopeSteps, static_cast<float>(ToneMixer::kFloor_db)),
      envelopeFilter_(kEnvelopeSteps, 1) {
    dotSteps = steps(kStartDot_ms);
    mixer_.setFilterLength(static_cast<int>(std::lround(0.8 * dotSteps)));
}

void FilterDetector::reset() {
    const std::optional<double> locked = lockedPitch_;
    auto known = chain_.knownSigns;
    auto tree = chain_.signTree;
    *this = FilterDetector();
    setLockedPitch(locked);
    chain_.knownSigns = std::move(known);
    chain_.signTree = std::move(tree);
}

std::vector<std::string> FilterDetector::signSet(std::vector<std::string> signs) {
    std::sort(signs.begin(), signs.end());
    signs.erase(std::unique(signs.begin(), signs.end()), signs.end());
    std::erase(signs, std::string());
    return signs;
}

void FilterDetector::setKnownSigns(std::vector<std::string> signs) {
    signs = signSet(std::move(signs));
    chain_.signTree = signs.empty() ? nullptr : std::make_shared<const SignTree>(signs);
    chain_.knownSigns = signs.empty()
                            ? nullptr
                            : std::make_shared<const std::vector<std::string>>(std::move(signs));
}

const std::vector<std::string>& FilterDetector::knownSigns() const {
    static const std::vector<std::string> none;
    return chain_.knownSigns ? *chain_.knownSigns : none;
}

void FilterDetector::setLockedPitch(std::optional<double> pitch_hz) {
    if (pitch_hz && !(*pitch_hz > 0))
        pitch_hz.reset();
    lockedPitch_ = pitch_hz;
    chain_.lockPitch(pitch_hz);
}

double FilterDetector::wpm() const {
    return chain_.reading() ? 1200.0 / dot_ms() : 0.0;
}

bool FilterDetector::readingSignal() const {
    return chain_.reading();
}

void FilterDetector::Chain::lockPitch(std::optional<double> pitch) {
    if (search_.lock(pitch, samplesIn_))
        mixer_.tune(search_.pitch_hz());
}

bool FilterDetector::Chain::reading() const {
    // A speed is read from elements: a steady carrier, however strong, keys nothing.
    if (!levelsKnown_ || !anyRun_ || keyedMarks_ < kMarksForASpeed)
        return false;
    if (current_.mark)
        return static_cast<double>(current_.length) < kCarrierDots * dotSteps;
    // Keying went on within the last few word gaps.
    return static_cast<double>(current_.length) < std::max(steps(2000), 20 * dotSteps);
}

double FilterDetector::dot_ms() const {
    return chain_.dotSteps * 1000 / kStepRate_hz;
}

void FilterDetector::processBuffer(std::span<const std::uint8_t> samples, std::int32_t) {
    unchangedPrefix_ = finalLength_;
    chain_.take(samples);
    text_.resize(finalLength_);
    text_ += chain_.finished;
    finalLength_ = text_.size();
    chain_.finished.clear();
    finalSpans_.insert(finalSpans_.end(), chain_.finishedSpans.begin(), chain_.finishedSpans.end());
    chain_.finishedSpans.clear();
    // The newest part, as far as the input reaches.
    Chain newest = chain_;
    newest.drain();
    text_ += newest.finished;
    text_ += newest.provisional();
}

std::vector<MarkSpan> FilterDetector::markSpans() const {
    std::vector<MarkSpan> spans = finalSpans_;
    Chain newest = chain_;
    newest.drain();
    spans.insert(spans.end(), newest.finishedSpans.begin(), newest.finishedSpans.end());
    const std::vector<MarkSpan> pending = newest.pendingSpans();
    spans.insert(spans.end(), pending.begin(), pending.end());
    return spans;
}

void FilterDetector::Chain::take(std::span<const std::uint8_t> samples) {
    for (std::uint8_t s : samples) {
        // The mixer works six spectrum frames behind the input, so that the
        // frames holding a sample have set the pitch before it is mixed, and
        // the strongest of several tones is chosen before the first is mixed.
        const std::size_t slot = samplesIn_ % kDelay;
        if (samplesIn_ >= kDelay)
            mix(delay_[slot]);
        delay_[slot] = s;
        ++samplesIn_;
        switch (search_.take(s, samplesIn_)) {
        case PitchSearch::Change::None:
            break;
        case PitchSearch::Change::Moved:
            mixer_.tune(search_.pitch_hz());
            break;
        case PitchSearch::Change::NewTone:
            mixer_.tune(search_.pitch_hz());
            newTransmission();
            break;
        }
    }
}

void FilterDetector::Chain::drain() {
    for (std::uint64_t i = samplesIn_ > kDelay ? samplesIn_ - kDelay : 0; i < samplesIn_; ++i)
        mix(delay_[i % kDelay]);
    if (!levelsKnown_)
        settleLevels(true);
}

void FilterDetector::Chain::mix(std::uint8_t sample) {
    const std::optional<float> power_db = mixer_.mix(sample);
    if (!power_db)
        return;
    if (levelsKnown_) {
        decide(*power_db);
        return;
    }
    startup_.push_back(*power_db);
    if (startup_.size() >= ToneLevels::kLevelSteps)
        settleLevels(false);
}

void FilterDetector::Chain::settleLevels(bool atEnd) {
    // The first second with a tone in it sets the levels: its loudest and its
    // quietest part. Until then all is silence before the first mark; noise
    // that starts after silence is no tone, so the levels wait until the frame
    // in which the tone was found has been mixed.
    if (startup_.empty())
        return;
    std::vector<float> sorted = startup_;
    std::sort(sorted.begin(), sorted.end());
    const bool toneMixed =
        search_.pitch_hz() > 0 && mixer_.steps() * kDecimation >= search_.toneFrom() + kFft;
    if (!levels_.setFrom(startup_, sorted, toneMixed, mixer_.filterLength())) {
        const std::size_t quiet = atEnd ? startup_.size() : startup_.size() / 2;
        for (std::size_t i = 0; i < quiet; ++i) {
            envelope_[(decided_ + i) % kEnvelopeSteps] = startup_[i];
            envelopeFilter_[(decided_ + i) % kEnvelopeSteps] =
                static_cast<std::uint16_t>(mixer_.filterLength());
        }
        current_.length += static_cast<std::int32_t>(quiet);
        decided_ += quiet;
        startup_.erase(startup_.begin(), startup_.begin() + static_cast<std::ptrdiff_t>(quiet));
        return;
    }
    levelsKnown_ = true;
    levels_.learnFadingFrom(startup_, mixer_.filterLength());
    for (float p : startup_)
        decide(p);
    startup_ = {};
}

void FilterDetector::Chain::decide(double power_db) {
    envelope_[decided_ % kEnvelopeSteps] = static_cast<float>(power_db);
    envelopeFilter_[decided_ % kEnvelopeSteps] = static_cast<std::uint16_t>(mixer_.filterLength());
    const ToneLevels::Threshold cut =
        levels_.threshold(power_db, dotSteps, current_.mark || current_.length < 3.5 * dotSteps);
    const double threshold = cut.level_db;
    if (current_.mark) {
        runPeak_db_ = std::max(runPeak_db_, power_db);
        if (power_db < threshold - cut.hysteresis_db)
            endRun(false, threshold);
    } else {
        levels_.followGap(power_db, dotSteps, current_.length, mixer_.filterLength(),
                          threshold + cut.hysteresis_db);
        if (power_db > threshold + cut.hysteresis_db) {
            levels_.gapEnded();
            endRun(true, threshold);
            if (current_.length == 0)
                current_.rise_db = threshold;
            runPeak_db_ = power_db;
        }
    }
    ++current_.length;
    ++decided_;
}

void FilterDetector::Chain::endRun(bool nowMark, double threshold) {
    const double shortest = std::max(2.0, 0.3 * dotSteps);
    std::int32_t fallLater = 0;
    if (current_.mark && current_.length >= shortest && levels_.fadingFarAboveNoise()) {
        // The filter spreads each edge over its length: a threshold at a
        // share of the mark's amplitude other than half (the bottom of a fade
        // or the top of a swell of a fading tone) shortens or lengthens the
        // mark at both ends, and the gaps beside it by as much.
        auto later = [&](double at_db) {
            const double share = std::clamp(std::pow(10.0, (at_db - runPeak_db_) / 20), 0.3, 0.95);
            return static_cast<std::int32_t>(std::lround(mixer_.filterLength() * (share - 0.5)));
        };
        const std::int32_t riseEarlier = later(current_.rise_db);
        fallLater = later(threshold);
        current_.length += riseEarlier + fallLater;
        if (runs_.size() > finalRuns_ && !runs_.back().mark)
            runs_.back().length = std::max(1, runs_.back().length - riseEarlier);
    }
    if (current_.mark) {
        const ToneLevels::MarkPeak peak = levels_.judge(runPeak_db_, mixer_.filterLength());
        current_.clear = peak.clear;
        current_.timed = peak.timed;
        current_.heard = peak.heard;
    }
    if (current_.mark && current_.length >= shortest)
        levels_.markEnded(runPeak_db_, current_.length, mixer_.filterLength());
    const std::uint64_t delay =
        static_cast<std::uint64_t>(mixer_.filterLength()) * kDecimation / 2 + kDecimation / 2;
    const std::uint64_t at = decided_ * kDecimation;
    current_.endSample = at > delay ? at - delay : 0;
    current_.endStep = decided_;
    if (current_.length < shortest && runs_.size() > finalRuns_) {
        // Too short for an element: the run before goes on through it.
        Run before = runs_.back();
        runs_.pop_back();
        before.length += current_.length;
        current_ = before;
        current_.mark = nowMark;
        return;
    }
    current_.leading = !anyRun_ && !current_.mark;
    anyRun_ = true;
    const bool markEnded = current_.mark;
    runs_.push_back(current_);
    current_ = Run{nowMark, -fallLater, 0, false};
    if (markEnded) {
        // The speed of the latest runs sets the filter and the shortest run.
        const std::size_t reach = 2 * kClusterReach;
        std::size_t from = runs_.size() > reach ? runs_.size() - reach : 0, to = runs_.size();
        withinTransmission(runs_.size() - 1, from, to);
        // An element by the speed read so far, and no longer than a dash of
        // the slowest speed followed: a carrier does not teach its own length
        // as the speed.
        const double ended = static_cast<double>(runs_.back().length);
        const bool element = ended < kCarrierDots * dotSteps && ended < 3 * steps(400);
        keyedMarks_ = element ? keyedMarks_ + 1 : 0;
        double dot = timingOver(runs_, from, to, dotSteps).dot;
        // A change of speed: the latest few letters alone set the filter, or
        // a filter of the old speed would smear the new one's elements until
        // the old runs have left the clusters. Only marks far above the noise
        // tell a new speed from the spread of a few runs.
        if (to - from > 2 * kRecentRuns) {
            bool clear = true;
            for (std::size_t r = to - kRecentRuns; r < to; ++r)
                clear = clear && (!runs_[r].mark || runs_[r].clear);
            const Timing recent = timingOver(runs_, to - kRecentRuns, to, dotSteps);
            const double ratio = recent.dot / dot;
            if (clear && recent.apart && (ratio < 1 / kNewSpeed || ratio > kNewSpeed))
                dot = recent.dot;
        }
        dotSteps = std::clamp(dot, steps(15), steps(400));
        const double wanted = 0.8 * dotSteps;
        const int filter = mixer_.filterLength();
        if (std::abs(wanted - filter) > 0.1 * filter)
            setFilterLength(static_cast<int>(std::lround(wanted)));
    }
    finalise();
}

void FilterDetector::Chain::setFilterLength(int steps) {
    const int before = mixer_.filterLength();
    mixer_.setFilterLength(steps);
    if (mixer_.filterLength() != before)
        levels_.filterChanged(before, mixer_.filterLength());
}

void FilterDetector::Chain::newTransmission() {
    // The runs from the next mark on are timed by themselves, from a speed
    // not yet known, and its first second sets its levels (a weaker or a
    // fading station after a strong one) once the frame that found the new
    // tone has been mixed.
    transmissions_[0] = transmissions_[1];
    transmissions_[1] = firstRunNumber_ + runs_.size() + (current_.mark ? 0 : 1);
    dotSteps = steps(kStartDot_ms);
    setFilterLength(static_cast<int>(std::lround(0.8 * dotSteps)));
    levelsKnown_ = false;
    startup_.clear();
    levels_.forgetMarks();
}

void FilterDetector::Chain::withinTransmission(std::size_t run, std::size_t& from,
                                               std::size_t& to) const {
    for (auto it = transmissions_.rbegin(); it != transmissions_.rend(); ++it) {
        const std::size_t start = *it > firstRunNumber_ ? *it - firstRunNumber_ : 0;
        if (run >= start) {
            from = std::max(from, start);
            return;
        }
        to = std::min(to, start);
    }
}

FilterDetector::Timing FilterDetector::Chain::timingAround(std::size_t run) const {
    const std::size_t reach = kClusterReach;
    std::size_t from = run > reach ? run - reach : 0;
    std::size_t to = run + reach + 1;
    withinTransmission(run, from, to);
    const Timing both = timingOver(runs_, from, to, dotSteps);
    const Timing before = timingOver(runs_, from, run + 1, dotSteps);
    const Timing after = timingOver(runs_, run, to, dotSteps);
    const double ratio = before.dot / after.dot;
    if (ratio > 0.67 && ratio < 1.5)
        return both;
    // The speed changes here: the side whose clusters the nearby runs fit.
    const std::size_t near = 4;
    const std::size_t nearFrom = run > near ? run - near : 0;
    return misfitOf(runs_, nearFrom, run + near + 1, before) <=
                   misfitOf(runs_, nearFrom, run + near + 1, after)
               ? before
               : after;
}

void FilterDetector::Chain::finalise() {
    const auto finalSamples = static_cast<std::uint64_t>(kFinalAfter_s * kRate_hz);
    const std::uint64_t newest = decided_ * kDecimation;
    while (finalRuns_ < runs_.size() && runs_[finalRuns_].endSample + finalSamples < newest) {
        // Neighbouring runs share their clusters.
        const std::uint64_t number = firstRunNumber_ + finalRuns_;
        // A new transmission is timed from its own runs at once.
        const bool begins = std::find(transmissions_.begin(), transmissions_.end(), number) !=
                                transmissions_.end() &&
                            number > 0;
        if (!finalTimed_ || number >= finalTimedAt_ + 4 || begins) {
            finalTimed_ = true;
            finalTimedAt_ = number;
            finalTiming_ = timingAround(std::min(finalRuns_ + 2, runs_.size() - 1));
        }
        const Run& run = runs_[finalRuns_];
        // The gap and the mark after a dash broken by a dip are part of it.
        const bool absorbed = absorbed_ > 0;
        absorbed_ = absorbed ? absorbed_ - 1 : 0;
        const double broken = absorbed ? 0 : brokenDash(finalRuns_, finalTiming_);
        if (broken > 0)
            absorbed_ = 2;
        const std::string_view runSymbols = absorbed     ? std::string_view()
                                            : broken > 0 ? "-"
                                                         : symbolsOf(run, finalTiming_);
        const bool split = !absorbed && splitsLetter(finalRuns_, finalTiming_);
        bool wordEnds = false;
        if (absorbed) {
            if (run.mark && run.heard)
                letterHeard_ = true;
        } else if (run.mark) {
            // A letter's symbols wait for its end, which may mend them.
            if (letter_.empty())
                word_.letterFirstRun = word_.runs.size();
            letter_ += runSymbols;
            if (!runSymbols.empty())
                letterMarks_.push_back(
                    std::log((broken > 0 ? broken : run.length) / finalTiming_.dashFrom));
            // A carrier is no element; and where noise could have made or
            // broken a mark, the count of elements tells nothing.
            if ((runSymbols.empty() && run.length > 0) || (!runSymbols.empty() && !run.clear))
                letterMendable_ = false;
            if (!runSymbols.empty() && run.heard)
                letterHeard_ = true;
            if (!runSymbols.empty() && !run.clear)
                letterClear_ = false;
            if (runSymbols.empty() && run.length > 0)
                word_.carrier = true;
        } else if (!runSymbols.empty() || split) {
            // A letter none of whose marks rose where noise seldom reaches is
            // no letter: noise makes such marks, and a signal that weak is
            // read wrong more often than right.
            if (!letter_.empty())
                holdLetter(word_, letterHeard_ ? mendedLetter() : std::string(), letter_,
                           letterHeard_ && letterClear_);
            letter_.clear();
            letterMarks_.clear();
            letterMendable_ = true;
            letterHeard_ = false;
            letterClear_ = true;
            wordEnds = runSymbols.size() > 1 || word_.runs.empty() ||
                       run.endStep - word_.runs.front().begin > kLongestWord;
            if (wordEnds) {
                finished += decidedWord(word_, run.length, finalTiming_);
                word_ = HeldWord{};
                word_.gapBefore = run.length;
            }
            (wordEnds ? finished : word_.text) += runSymbols;
            if (split)
                (wordEnds ? finished : word_.text) += ' ';
        }
        if (!wordEnds)
            holdRun(word_, finalRuns_);
        if (run.mark && run.length > 0) {
            const std::uint64_t begin = finalRuns_ > 0 ? runs_[finalRuns_ - 1].endSample : 0;
            finishedSpans.push_back({begin, run.endSample});
        }
        ++finalRuns_;
    }
    while (finalRuns_ > kContextRuns) {
        runs_.pop_front();
        --finalRuns_;
        ++firstRunNumber_;
    }
}

double FilterDetector::Chain::brokenDash(std::size_t mark, const Timing& timing) const {
    // A dip at the bottom of a fade breaks a dash into two marks of a dot's
    // length or so, apart by a moment far shorter than a gap between
    // elements; the three last as long as a dash. Two dots keyed apart by an
    // element gap last a gap longer and stay two dots.
    if (mark + 2 >= runs_.size())
        return 0;
    const Run& first = runs_[mark];
    const Run& dip = runs_[mark + 1];
    const Run& second = runs_[mark + 2];
    if (!first.mark || dip.mark || !second.mark || first.length <= 0 || second.length <= 0 ||
        dip.leading)
        return 0;
    if (first.length > timing.dashFrom || second.length > timing.dashFrom ||
        dip.length > kBrokenDip * timing.centres[2])
        return 0;
    const double whole = first.length + dip.length + second.length;
    return whole >= kBrokenWhole * timing.centres[1] && whole <= timing.carrierFrom ? whole : 0;
}

bool FilterDetector::Chain::splitsLetter(std::size_t gap, const Timing& timing) const {
    // No letter has more than a few elements: a longer run of elements
    // without a letter gap (a hand-sent fist whose letter gaps are hardly
    // longer than its element gaps) holds one at its longest gap, and each
    // part again while it is too long.
    const auto inLetter = [&](std::size_t r) {
        const Run& run = runs_[r];
        return run.mark ? !symbolsOf(run, timing).empty()
                        : !run.leading && symbolsOf(run, timing).empty();
    };
    if (gap >= runs_.size() || runs_[gap].mark || !inLetter(gap))
        return false;
    std::size_t first = gap, last = gap; // runs of the letter
    while (first > 0 && inLetter(first - 1))
        --first;
    if (first == 0 && firstRunNumber_ > 0)
        return false; // its start is no longer known
    while (last + 1 < runs_.size() && inLetter(last + 1))
        ++last;
    if (last + 1 >= runs_.size())
        return false; // not ended yet
    if (!runs_[first].mark)
        ++first;
    if (!runs_[last].mark)
        --last;
    if (last < first + 2 || last <= gap || first >= gap)
        return false; // no element on one side (a carrier)
    for (std::size_t r = first; r <= last; r += 2)
        if (!runs_[r].clear)
            return false; // marks in noise: their count tells nothing
    // Marks and gaps alternate from `first` to `last`.
    while ((last - first) / 2 + 1 > kMostElements) {
        std::size_t longest = first + 1;
        double others = 0; // the mean of the other gaps
        for (std::size_t r = first + 1; r < last; r += 2) {
            others += runs_[r].length;
            if (runs_[r].length > runs_[longest].length)
                longest = r;
        }
        others = (others - runs_[longest].length) / static_cast<double>((last - first) / 2 - 1);
        // Evenly spaced, the run is one sign of its own (the error sign's
        // eight dots, a prosign sent as one): it is not split.
        if (runs_[longest].length < kSplitGapFactor * others)
            return false;
        if (longest == gap)
            return true;
        if (gap < longest)
            last = longest - 1;
        else
            first = longest + 1;
    }
    return false;
}

bool FilterDetector::Chain::known(std::string_view sign) const {
    return std::binary_search(knownSigns->begin(), knownSigns->end(), sign);
}

std::string FilterDetector::Chain::mendedLetter() const {
    if (!knownSigns || letter_.empty() || !letterMendable_ || known(letter_))
        return letter_;
    // No sign of the table: the element nearest the limit of dot and dash
    // whose other reading gives a sign is read the other way. (Taking back a
    // letter gap or an element gap instead was tried: a wrong split costs
    // two letters where the unknown sign cost one, and lost more than it won.)
    std::string best = letter_;
    double bestMargin = kMendWithin;
    for (std::size_t i = 0; i < letter_.size(); ++i) {
        const double margin = std::abs(letterMarks_[i]);
        if (margin >= bestMargin)
            continue;
        std::string other = letter_;
        other[i] = other[i] == '-' ? kDot : '-';
        if (known(other)) {
            best = other;
            bestMargin = margin;
        }
    }
    return best;
}

void FilterDetector::Chain::holdRun(HeldWord& word, std::size_t run) const {
    const Run& it = runs_[run];
    if (!it.mark && word.runs.empty())
        return;
    WordRun part;
    part.mark = it.mark;
    part.heard = it.mark && it.heard && it.length > 0;
    part.end = it.endStep;
    part.begin = run > 0 ? runs_[run - 1].endStep
                         : it.endStep - static_cast<std::uint64_t>(std::max(0, it.length));
    word.runs.push_back(part);
}

void FilterDetector::Chain::holdLetter(HeldWord& word, std::string text, const std::string& code,
                                       bool clear) const {
    WordLetter read;
    read.text = std::move(text);
    read.code = code;
    // A letter left out: its span may hold more than the cuts heard.
    read.plain = !read.text.empty() && clear && knownSigns && known(code);
    read.firstRun = word.letterFirstRun;
    read.lastRun = word.runs.empty() ? 0 : word.runs.size() - 1;
    word.plain = word.plain && read.plain;
    word.text += read.text;
    if (read.firstRun <= read.lastRun && read.lastRun < word.runs.size())
        word.letters.push_back(std::move(read));
    else
        word.carrier = true; // its runs are not all known: read by the cuts
}

std::vector<float> FilterDetector::Chain::toneAlong(const HeldWord& word, std::uint64_t begin,
                                                    std::size_t steps, double& middle_db) const {
    // The power of the word's marks away from their edges, less the noise
    // in them, each the median of its neighbours'; between two marks it goes
    // from one to the other (a fading tone).
    const double noiseAt = std::pow(10.0, levels_.noisePower_db() / 10) * mixer_.filterLength();
    const double noise = noiseAt / mixer_.filterLength();
    std::vector<std::pair<double, double>> tones; // the mark's middle step, the power in dB
    for (const WordRun& part : word.runs) {
        if (!part.mark || part.end < part.begin + kToneMarkSteps)
            continue;
        const std::uint64_t edge = envelopeFilter_[part.end % kEnvelopeSteps] / 2;
        std::uint64_t from = part.begin + edge, to = part.end > edge ? part.end - edge : 0;
        if (to <= from) {
            from = (part.begin + part.end) / 2;
            to = from + 1;
        }
        double sum = 0, noiseIn = 0;
        for (std::uint64_t s = from; s < to; ++s) {
            sum += std::pow(10.0, envelope_[s % kEnvelopeSteps] / 10.0);
            noiseIn += noiseAt / std::max<double>(1, envelopeFilter_[s % kEnvelopeSteps]);
        }
        const double tone = std::max((sum - noiseIn) / static_cast<double>(to - from), noise);
        tones.emplace_back(0.5 * static_cast<double>(from + to) - static_cast<double>(begin),
                           10 * std::log10(tone));
    }
    if (tones.empty())
        return {};
    std::vector<double> levels;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const std::size_t from = i > kToneReach ? i - kToneReach : 0;
        const std::size_t to = std::min(tones.size(), i + kToneReach + 1);
        std::vector<double> near;
        for (std::size_t k = from; k < to; ++k)
            near.push_back(tones[k].second);
        const auto half = near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2);
        std::nth_element(near.begin(), half, near.end());
        levels.push_back(*half);
    }
    for (std::size_t i = 0; i < tones.size(); ++i)
        tones[i].second = levels[i];
    const auto half = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), half, levels.end());
    middle_db = *half;
    std::vector<float> tone(steps);
    std::size_t next = 0;
    for (std::size_t s = 0; s < steps; ++s) {
        const double at = static_cast<double>(s);
        while (next < tones.size() && tones[next].first <= at)
            ++next;
        if (next == 0) {
            tone[s] = static_cast<float>(tones.front().second);
        } else if (next == tones.size()) {
            tone[s] = static_cast<float>(tones.back().second);
        } else {
            const auto& [x0, y0] = tones[next - 1];
            const auto& [x1, y1] = tones[next];
            tone[s] = static_cast<float>(y0 + (y1 - y0) * (at - x0) / (x1 - x0));
        }
    }
    return tone;
}

std::string FilterDetector::Chain::decidedWord(const HeldWord& word, double gapAfter,
                                               const Timing& timing, bool shownOnly) const {
    if (word.plain || word.carrier || !signTree || word.runs.empty() || word.letters.empty())
        return word.text;
    const double dot = timing.centres[0];
    const double margin = kWordMargin * dot;
    // The span: the word's marks, and a little of the gaps beside it.
    const std::uint64_t first = word.runs.front().begin, last = word.runs.back().end;
    const auto before = static_cast<std::uint64_t>(std::min(margin, 0.5 * word.gapBefore));
    const auto after = static_cast<std::uint64_t>(std::min(margin, 0.5 * gapAfter));
    const std::uint64_t begin = first > before ? first - before : 0;
    const std::uint64_t end = std::min(last + after, decided_);
    if (end <= begin || decided_ - begin >= kEnvelopeSteps || end - begin > kLongestWord + 2000)
        return word.text;
    if (!shownOnly)
        return readAgain(word, begin, end, timing);
    // The newest text reads a word again with every buffer until it is
    // final: once read, a word of the same span and letters reads the same.
    std::string key = std::to_string(begin) + ':' + std::to_string(end);
    for (const WordLetter& letter : word.letters)
        key += ' ' + letter.code + (letter.plain ? '+' : letter.text.empty() ? '-' : '.');
    for (const auto& [read, text] : shownWords_->words)
        if (read == key)
            return text;
    std::string text = readAgain(word, begin, end, timing);
    shownWords_->words.emplace_back(std::move(key), text);
    if (shownWords_->words.size() > kShownWords)
        shownWords_->words.pop_front();
    return text;
}

std::string FilterDetector::Chain::readAgain(const HeldWord& word, std::uint64_t begin,
                                             std::uint64_t end, const Timing& timing) const {
    const double dot = timing.centres[0];
    const double margin = kWordMargin * dot;
    std::vector<float> power(static_cast<std::size_t>(end - begin));
    std::vector<std::uint16_t> filter(power.size());
    for (std::uint64_t s = begin; s < end; ++s) {
        power[static_cast<std::size_t>(s - begin)] = envelope_[s % kEnvelopeSteps];
        filter[static_cast<std::size_t>(s - begin)] = envelopeFilter_[s % kEnvelopeSteps];
    }
    const double noisePower_db = levels_.noisePower_db();
    double middle_db = 0;
    const std::vector<float> tone = toneAlong(word, begin, power.size(), middle_db);
    // A tone far above the noise is read best by the cuts; so is a fading
    // tone whose peaks lie far above it, whose level the cuts follow within
    // an element where the tone's level read from the marks lags behind.
    const double above_db = middle_db - noisePower_db;
    if (tone.empty() || above_db > kLikelyBelow_db ||
        (levels_.fadingFarAboveNoise() && above_db > kFadingLikelyBelow_db))
        return word.text;
    WordEvidence evidence;
    evidence.noisePower_db = noisePower_db;
    evidence.noiseFilterSteps = mixer_.filterLength();
    evidence.dot = dot;
    evidence.dash = timing.centres[1];
    evidence.elementGap = timing.centres[2];
    evidence.letterGap = timing.centres[3];
    evidence.longestMark = timing.carrierFrom;
    evidence.longestGap = timing.wordFrom;
    // Letters whose marks were all far above the noise and read as signs
    // stay as the cuts read them; each run of the others is read again
    // from the likeliest letters over its span.
    std::string text;
    const auto add = [&](const std::string& letter) {
        if (letter.empty())
            return;
        if (!text.empty())
            text += ' ';
        text += letter;
    };
    for (std::size_t i = 0; i < word.letters.size();) {
        if (word.letters[i].plain) {
            add(word.letters[i++].text);
            continue;
        }
        std::size_t j = i;
        while (j < word.letters.size() && !word.letters[j].plain)
            ++j;
        const std::size_t runFrom = word.letters[i].firstRun, runTo = word.letters[j - 1].lastRun;
        const auto lengthOf = [&](std::size_t r) {
            return static_cast<double>(word.runs[r].end - word.runs[r].begin);
        };
        const double gapFrom = runFrom > 0 ? lengthOf(runFrom - 1) : 2 * margin;
        const double gapTo = runTo + 1 < word.runs.size() ? lengthOf(runTo + 1) : 2 * margin;
        const auto ahead = static_cast<std::uint64_t>(std::min(margin, 0.5 * gapFrom));
        const std::uint64_t from = std::max(
            begin, word.runs[runFrom].begin > ahead ? word.runs[runFrom].begin - ahead : 0);
        const std::uint64_t to = std::min(
            end, word.runs[runTo].end + static_cast<std::uint64_t>(std::min(margin, 0.5 * gapTo)));
        std::vector<ReadLetter> letters;
        if (to > from) {
            const std::size_t at = static_cast<std::size_t>(from - begin),
                              count = static_cast<std::size_t>(to - from);
            evidence.power_db = std::span<const float>(power).subspan(at, count);
            evidence.filterSteps = std::span<const std::uint16_t>(filter).subspan(at, count);
            evidence.tonePower_db = std::span<const float>(tone).subspan(at, count);
            double score = 0;
            letters = likeliestLetters(*signTree, evidence, &score);
            // The cuts' letters stay unless others are clearly likelier.
            std::vector<std::string> cut;
            for (std::size_t k = i; k < j; ++k)
                cut.push_back(word.letters[k].code);
            if (!letters.empty() &&
                score < sequenceScore(evidence, signTree->signCount(), cut) + kKeepCut)
                letters.clear();
        }
        // A mark the cuts heard that no letter holds: the letters are not
        // those of the span (a tone that rose between the marks the
        // tone's level was read from); the cuts read it.
        for (std::size_t r = runFrom; r <= runTo && !letters.empty(); ++r) {
            const WordRun& part = word.runs[r];
            if (!part.heard)
                continue;
            const bool held = std::any_of(letters.begin(), letters.end(), [&](const ReadLetter& l) {
                return from + l.begin < part.end && from + l.end > part.begin;
            });
            if (!held)
                letters.clear();
        }
        if (letters.empty()) {
            for (std::size_t k = i; k < j; ++k)
                add(word.letters[k].text);
        }
        // A letter none of whose marks the cuts heard stays out, as it does
        // where the cuts read it.
        for (const ReadLetter& letter : letters) {
            const std::uint64_t a = from + letter.begin, b = from + letter.end;
            const bool heard =
                std::any_of(word.runs.begin(), word.runs.end(),
                            [&](const WordRun& p) { return p.heard && p.begin < b && p.end > a; });
            if (heard)
                add(letter.sign);
        }
        i = j;
    }
    return text;
}

std::string FilterDetector::Chain::provisional() const {
    // As the final text will read it: a letter none of whose marks rose far
    // above the noise is left out, and a word that ended is read again as
    // the likeliest letters where the final text will.
    std::string text, letter = letter_;
    HeldWord word = word_;
    bool letterHeard = letterHeard_, letterClear = letterClear_;
    Timing timing;
    const auto endLetter = [&] {
        if (!letter.empty())
            holdLetter(word, letterHeard ? letter : std::string(), letter,
                       letterHeard && letterClear);
        letter.clear();
        letterHeard = false;
        letterClear = true;
    };
    // `r`: the run's place in runs_; runs_.size() for the newest.
    const auto add = [&](std::size_t r, const Run& run, std::string_view runSymbols, bool split) {
        bool wordEnds = false;
        if (run.mark) {
            if (letter.empty())
                word.letterFirstRun = word.runs.size();
            letter += runSymbols;
            letterHeard = letterHeard || (!runSymbols.empty() && run.heard);
            letterClear = letterClear && (runSymbols.empty() || run.clear);
            word.carrier = word.carrier || (runSymbols.empty() && run.length > 0);
        } else if (!runSymbols.empty() || split) {
            endLetter();
            wordEnds = runSymbols.size() > 1 || word.runs.empty() ||
                       (r < runs_.size() && run.endStep - word.runs.front().begin > kLongestWord);
            if (wordEnds) {
                text += decidedWord(word, run.length, timing, true);
                word = HeldWord{};
                word.gapBefore = run.length;
            }
            (wordEnds ? text : word.text) += runSymbols;
            if (split)
                (wordEnds ? text : word.text) += ' ';
        }
        if (!wordEnds && r < runs_.size())
            holdRun(word, r);
    };
    if (!runs_.empty()) {
        int absorbed = absorbed_;
        for (std::size_t r = finalRuns_; r < runs_.size(); ++r) {
            if ((r - finalRuns_) % 4 == 0)
                timing = timingAround(std::min(r + 2, runs_.size() - 1));
            if (absorbed > 0) {
                --absorbed;
                letterHeard = letterHeard || (runs_[r].mark && runs_[r].heard);
                holdRun(word, r);
                continue;
            }
            if (brokenDash(r, timing) > 0) {
                absorbed = 2;
                add(r, runs_[r], "-", false);
                continue;
            }
            add(r, runs_[r], symbolsOf(runs_[r], timing), splitsLetter(r, timing));
        }
        Run now = current_;
        now.heard = levels_.heard(runPeak_db_);
        timing = timingAround(runs_.size() - 1);
        add(runs_.size(), now, symbolsOf(now, timing), false);
    }
    endLetter();
    return text + word.text;
}

std::vector<MarkSpan> FilterDetector::Chain::pendingSpans() const {
    std::vector<MarkSpan> spans;
    for (std::size_t r = finalRuns_; r < runs_.size(); ++r)
        if (runs_[r].mark && runs_[r].length > 0 && r > 0)
            spans.push_back({runs_[r - 1].endSample, runs_[r].endSample});
    if (current_.mark && !runs_.empty())
        spans.push_back({runs_.back().endSample, decided_ * kDecimation});
    return spans;
}

} // namespace telvane
