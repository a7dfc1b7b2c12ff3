#pragma once
// The filter detector's levels, in dB of the envelope's power: the tone's
// (slowly, and closely for a fading tone), the gaps' and the noise's mean,
// which together give the threshold a mark is cut at and tell whether a mark
// rose where noise seldom reaches. A tone fades when the peaks of its latest
// marks lie apart, or when a level tone stays under the threshold of a steady
// one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace telvane {

class ToneLevels {
public:
    static constexpr std::size_t kLevelSteps = 1378; // one second sets the first levels

    // The threshold a step's power is judged against, with its hysteresis.
    struct Threshold {
        double level_db = 0;
        double hysteresis_db = 0;
    };
    // How far a mark's peak rose over the noise.
    struct MarkPeak {
        bool clear = false; // far above the noise
        bool timed = false; // noise seldom makes a mark like it: it may teach the speed
        bool heard = false; // loud enough to be printed
    };

    // The first levels from the first second's powers (`startup`, and
    // `sorted`). False, and nothing set but the tone's and the gaps' level,
    // while no tone stood out (`toneMixed`: the frame that found the tone has
    // been mixed) or it did not key: a peak of noise taken for a tone rises
    // over the middle of its levels only for moments, a keyed tone for its
    // marks, twice the filter's length at least.
    bool setFrom(const std::vector<float>& startup, const std::vector<float>& sorted,
                 bool toneMixed, int filterSteps);
    // Whether the marks of the first second fade already.
    void learnFadingFrom(const std::vector<float>& startup, int filterSteps);
    // Follows the tone's level with one step and gives the threshold.
    // `withinWord`: during a mark or shortly after one.
    Threshold threshold(double power_db, double dotSteps, bool withinWord);
    // Follows the gaps' and the noise's level with one step of a gap
    // `gapLength` steps long so far, cut at `top_db`.
    void followGap(double power_db, double dotSteps, std::int32_t gapLength, int filterSteps,
                   double top_db);
    // The matched filter's length changed: noise averaged over fewer steps
    // has more power.
    void filterChanged(int fromSteps, int toSteps);
    // The gap ended: its noise is what the next mark is judged against too.
    void gapEnded();
    MarkPeak judge(double peak_db, int filterSteps) const;
    // The noise's mean power in dB (not the mean of its dB).
    double noisePower_db() const;
    // Whether a mark that peaked so far is loud enough to be printed,
    // against the reception's noise alone (the newest mark).
    bool heard(double peak_db) const;
    // A mark of an element's length ended with this peak.
    void markEnded(double peak_db, std::int32_t length, int filterSteps);
    // A fading tone far above the noise: its edges are put back where the
    // threshold's height moved them.
    bool fadingFarAboveNoise() const;
    // A new transmission: its marks tell anew whether it fades, and its
    // levels are no longer the reception's first.
    void forgetMarks();

private:
    double loudestPeak() const; // of the latest marks
    // The mean in dB of the noise, from the gaps' median and where they are cut.
    double noiseMean_db() const;
    // The noise a mark's peak is judged against for being heard.
    double receptionNoise_db() const;
    // Where the marks are the noise's own, the noise that keeps them from
    // being heard; far below any other level otherwise.
    double noiseMarksNoise_db() const;
    void addPeak(double peak_db);

    double mark_db_ = 0, space_db_ = 0;
    double peak_db_ = 0;  // the tone's level, followed closely
    double noise_db_ = 0; // the mean in dB of the gaps' noise
    // The median in dB of the gaps' power, and the level the gaps are cut at
    // (the threshold a mark rises through): together they give the noise's
    // mean even where the threshold lies within the noise.
    double gapMedian_db_ = 0, gapTop_db_ = 0;
    std::size_t gapMedianSteps_ = 0;      // steps the median followed since the levels were set
    double allMedian_db_ = 0;             // the median in dB of all the power, marks and gaps
    bool firstLevels_ = true;             // the levels are the reception's first
    std::size_t sinceSilence_ = 1u << 30; // steps since the input was digital silence
    std::array<double, 8> markPeaks_{};   // of the latest marks
    std::size_t markPeakCount_ = 0;
    bool fading_ = false;
    int quietTone_ = 0; // steps of a level tone under the threshold of a steady one
    double quietPeak_db_ = 0, quietLow_db_ = 0;
    double gapSum_db_ = 0, gapNoise_db_ = 0; // the power of the latest gap, after its edge
    int gapCount_ = 0, gapSteps_ = 0;
};

} // namespace telvane
