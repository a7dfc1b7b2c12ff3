#pragma once
// The filter detector: reads keyed CW in noise without a squelch or a speed.
//
// It finds the tone as the strongest lasting peak of the spectrum (FFTW)
// between 150 and 3000 Hz, or the one within 25 Hz of the pitch the caller
// locked, and follows it; another station that is the strongest between two
// elements does not move it. It mixes the input down to 0 Hz with an oscillator
// at that pitch and averages the result over about one dot (the matched filter
// of on/off keying, so its bandwidth follows the speed) at 1/8 of the sample
// rate. The power of that envelope is judged in dB against the tracked levels
// of tone and of noise, with hysteresis; when the peaks of the marks swing
// (fading, flutter) the tone's level is followed within an element or two, and
// the edges of the marks are put back where the threshold's height moved them.
// A tone whose first marks were alike is taken for fading as soon as a level
// tone stays under its threshold. Marks and gaps are sorted into dot/dash and
// element/letter/word by clusters of the runs around each one, so a change of
// speed, a long carrier or stretched gaps are forgotten within a few
// characters; a new tone (another operator) is timed from its own marks. Only
// marks that noise seldom makes teach the speed: noise's own short marks would
// shorten the filter, and the shorter filter let through more of them. A run of
// more elements than any letter has (six) is split at its longest gap: a fist
// whose letter gaps are hardly longer than its element gaps. Given the signs of
// the table in use, a letter of clear marks read as none of them has its
// closest call between dot and dash taken back. A word that is not clearly
// above the noise (a mark near it, or a letter read as no sign) is read again
// once final: each run of its unclear letters becomes the likeliest letters
// of the table over its span (LetterLikelihood.h), where they are clearly
// likelier than the cuts' own. A letter none of whose marks
// rose well above the noise (of the reception and of the gap before the mark)
// is not printed, in the newest text as in the final one. The reception's
// noise is read from the median of the gaps and the level they are cut at,
// so that it holds where only noise set the threshold, inside the noise.
//
// A peak of noise taken for a tone gives way at once to a tone that stands
// out; a change of speed is learned from the latest few letters of clear
// marks.
//
// A run's symbols are final once it ended a few seconds before the newest
// sample and its word has ended; the runs after it are classified again
// with every buffer. Each buffer's work depends on its length only, never on
// the reception's.

#include "core/receive/KeyingClusters.h"
#include "core/receive/KeyingDetector.h"
#include "core/receive/LetterLikelihood.h"
#include "core/receive/PitchSearch.h"
#include "core/receive/ToneLevels.h"
#include "core/receive/ToneMixer.h"

#include <array>
#include <deque>
#include <memory>
#include <optional>

namespace telvane {

class FilterDetector : public KeyingDetector {
public:
    FilterDetector() = default;

    void reset() override;
    // The squelch level is not used.
    void processBuffer(std::span<const std::uint8_t> samples, std::int32_t noiseLevel) override;
    const std::string& symbolText() const override { return text_; }
    std::size_t unchangedPrefix() const override { return unchangedPrefix_; }
    std::size_t finalLength() const override { return finalLength_; }
    std::vector<MarkSpan> markSpans() const override;

    // A pitch to read, given by the user: the station within 25 Hz of it is
    // read, its own pitch found and followed within that reach, and a
    // station farther off is left out, however strong. std::nullopt: the
    // detector finds and follows the tone itself. Kept over reset().
    void setLockedPitch(std::optional<double> pitch_hz);
    std::optional<double> lockedPitch() const { return lockedPitch_; }
    // The pitch followed now; 0 until a tone was found.
    double pitch_hz() const { return chain_.pitch_hz(); }
    double dot_ms() const;
    // The received speed in words per minute; 0 while nothing is read.
    double wpm() const;
    // A signal is being read now: its levels are known and it keyed elements
    // lately; a steady carrier is none.
    bool readingSignal() const;
    // The signs of the table in use (dot 0xA5, dash "-"). A letter read as
    // none of them, from marks far above the noise, is mended where one
    // element was the closest call between dot and dash, when its other
    // reading gives a sign of the table. Empty: letters stay as read. Kept
    // over reset().
    void setKnownSigns(std::vector<std::string> signs);
    // Sorted, each once; empty when none were given.
    const std::vector<std::string>& knownSigns() const;
    // Signs as knownSigns() holds them: sorted, each once, no empty code.
    static std::vector<std::string> signSet(std::vector<std::string> signs);

private:
    using Run = KeyedRun;
    using Timing = KeyingTiming;

    // Everything from the samples to the final symbols, without the text of
    // the reception, so that a copy of it is cheap.
    class Chain {
    public:
        Chain();
        void take(std::span<const std::uint8_t> samples);
        // Mixes the samples still held back for the pitch search, at the
        // pitch found: a copy does this to show the newest part.
        void drain();
        std::string provisional() const;
        std::vector<MarkSpan> pendingSpans() const;

        // Symbols and spans that became final since they were taken away.
        std::string finished;
        std::vector<MarkSpan> finishedSpans;
        double pitch_hz() const { return search_.pitch_hz(); }
        double dotSteps = 0;                                        // the dot, in decisions
        std::shared_ptr<const std::vector<std::string>> knownSigns; // sorted
        std::shared_ptr<const SignTree> signTree;                   // the same signs
        // Holds the pitch where the caller put it: no search.
        void lockPitch(std::optional<double> pitch_hz);
        bool reading() const;

    private:
        void mix(std::uint8_t sample);
        void settleLevels(bool atEnd);
        void decide(double power_db);
        void endRun(bool nowMark, double threshold);
        Timing timingAround(std::size_t run) const;
        void setFilterLength(int steps);
        void newTransmission();
        // Narrows [from, to) to the transmission that holds the run.
        void withinTransmission(std::size_t run, std::size_t& from, std::size_t& to) const;
        bool splitsLetter(std::size_t gap, const Timing& timing) const;
        // The length of the dash that the mark, a dip and the next mark
        // form; 0 when they form none.
        double brokenDash(std::size_t mark, const Timing& timing) const;
        void finalise();
        // The held letter, mended when it is no sign of the table.
        std::string mendedLetter() const;
        // The word held, as the cuts read it or, where its marks are not all
        // far above the noise or a letter is no sign, as the likeliest
        // letters over its span read it; `gap` ends it.
        struct HeldWord;
        // `shownOnly`: for the newest text, which may keep an earlier reading.
        std::string decidedWord(const HeldWord& word, double gapAfter, const Timing& timing,
                                bool shownOnly = false) const;
        // The word's unclear letters read again over [begin, end).
        std::string readAgain(const HeldWord& word, std::uint64_t begin, std::uint64_t end,
                              const Timing& timing) const;
        // The tone's power in dB at each of `steps` steps from `begin`, from
        // the word's marks, and the median of theirs; empty where it has none.
        std::vector<float> toneAlong(const HeldWord& word, std::uint64_t begin, std::size_t steps,
                                     double& middle_db) const;
        bool known(std::string_view sign) const;

        PitchSearch search_;
        // The input waits here for the pitch search, which runs ahead.
        std::vector<std::uint8_t> delay_;
        std::uint64_t samplesIn_ = 0;
        ToneMixer mixer_;
        std::vector<float> startup_; // the envelope until the levels are known
        bool levelsKnown_ = false;
        ToneLevels levels_;
        // Decisions.
        double runPeak_db_ = -1e9;
        Run current_;
        std::uint64_t decided_ = 0; // steps decided
        // Runs: the first finalRuns_ are final and kept as context.
        std::deque<Run> runs_;
        std::size_t finalRuns_ = 0;
        bool anyRun_ = false;
        int keyedMarks_ = 0;               // marks of an element's length in a row, since a carrier
        std::uint64_t firstRunNumber_ = 0; // runs dropped from the front
        bool finalTimed_ = false;
        std::uint64_t finalTimedAt_ = 0;
        Timing finalTiming_;
        // Where the latest two transmissions began (a change of tone), as
        // numbers of runs; 0: at the start.
        std::array<std::uint64_t, 2> transmissions_{};
        // The final runs of the letter not yet ended: its symbols, and how
        // far each element lay from the limit of dot and dash (log of the
        // ratio; over 0 a dash).
        std::string letter_;
        std::vector<double> letterMarks_;
        bool letterMendable_ = true;
        bool letterHeard_ = false; // a mark of the letter rose far above the noise
        int absorbed_ = 0;         // runs still to come that are part of a broken dash
        bool letterClear_ = true;  // all the letter's marks far above the noise
        // The final runs of the word not yet ended, in steps, and its symbols
        // as the cuts read them.
        struct WordRun {
            bool mark = false, heard = false;
            std::uint64_t begin = 0, end = 0;
        };
        // Its letters as the cuts read them (empty: left out), and their runs.
        struct WordLetter {
            std::string text;
            std::string code;   // as cut, left out or not
            bool plain = false; // every mark far above the noise, and a sign
            std::size_t firstRun = 0, lastRun = 0;
        };
        struct HeldWord {
            std::vector<WordRun> runs;
            std::vector<WordLetter> letters;
            std::size_t letterFirstRun = 0; // the held letter's first run in `runs`
            std::string text;
            bool plain = true;    // every mark far above the noise, each letter a sign
            bool carrier = false; // a carrier among its marks
            double gapBefore = 0; // steps of the gap before it
        };
        HeldWord word_;
        // The words the newest text read again lately, by span and letters;
        // shared by the copies that show the newest text.
        struct ShownWords {
            std::deque<std::pair<std::string, std::string>> words;
        };
        std::shared_ptr<ShownWords> shownWords_ = std::make_shared<ShownWords>();
        // Holds runs_[run] in the word, or a letter of its runs since the
        // letter's first.
        void holdRun(HeldWord& word, std::size_t run) const;
        void holdLetter(HeldWord& word, std::string text, const std::string& code,
                        bool plain) const;
        // The envelope's power of the latest steps and the filter's length
        // it was averaged over, by step number.
        std::vector<float> envelope_;
        std::vector<std::uint16_t> envelopeFilter_;
    };

    std::optional<double> lockedPitch_;
    Chain chain_;
    std::string text_; // the final symbols, then the newest ones
    std::size_t finalLength_ = 0;
    std::size_t unchangedPrefix_ = 0;
    std::vector<MarkSpan> finalSpans_;
};

} // namespace telvane
