#pragma once
// Generated recordings of keyed Morse for measuring the keying detectors: a
// seeded random text of letters, figures and signs, keyed at a given speed and
// pitch with 5 ms edges, optionally with timing jitter, Farnsworth gaps, a
// speed change in the middle, a long carrier and white noise, as unsigned
// samples at 11025/s like the capture buffers. What a receiver meets on the
// air can be added: a hand-sent fist, fading and flutter, a drifting pitch,
// static crashes, a second station, two operators taking turns, transmissions
// apart in noise, and a receiver's narrow filter with its AGC.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace telvane {

struct RecordingConditions {
    std::uint32_t seed = 1;
    std::size_t characters = 100; // letters, figures and signs, in words of 1 to 6
    double wpm = 20;
    double wpmAfter = 0;      // the speed of the second half; 0 keeps `wpm`
    // Where `wpmAfter` begins: 0, at the middle character; otherwise at the
    // first word that begins at or after this character (a word gap before it).
    std::size_t changeAt = 0;
    std::string text; // what is keyed, words apart by one space; empty: a random text
    double farnsworthWpm = 0; // the overall speed with Farnsworth gaps; 0 keeps `wpm`
    double pitch_hz = 700;
    double level = 0.5;                                      // the tone's amplitude, of full scale
    double snr_db = std::numeric_limits<double>::infinity(); // tone over noise in 2500 Hz
    double jitter = 0;          // standard deviation of each element, of its length
    double carrierBefore_s = 0; // a steady tone, a word gap before the text
    double carrierAfter_s = 0;  // a steady tone, a word gap after the text
    double edge_ms = 5;         // rise and fall of each element
    double lead_s = 0.5;        // silence (or noise) before and after
    double after_s = -1;        // silence (or noise) after; below 0, `lead_s`
    // The noise's level swings down by up to this from the level the SNR
    // gives, at about `noiseSwingRate_hz` (a band opening, a noise blanker).
    double noiseSwing_db = 0;
    double noiseSwingRate_hz = 0.1;
    // A fist: a dash and the gaps in dots (3, 3 and 7 for machine keying).
    double dashDots = 3;
    double letterGapDots = 3;
    double wordGapDots = 7;
    // Fading: the level swings down by up to `fadeDepth_db` from its peak, at
    // about `fadeRate_hz` (two waves of unrelated rates). The SNR is the peak's.
    double fadeDepth_db = 0;
    double fadeRate_hz = 0.25;
    double drift_hz_per_s = 0;     // the pitch moves by this each second
    double crashesPerSecond = 0;   // static crashes: loud broadband bursts of 2-20 ms
    // Another station keying its own text over the whole recording.
    double otherOffset_hz = 0;     // 0: none
    double otherLevel_db = -6;     // of the wanted station's peak
    double otherWpm = 25;
    // Turns: the text is keyed in transmissions of about this many characters
    // with `turnPause_s` of silence (or noise) between them; every second one
    // by another operator at `otherOperatorWpm` and `otherOperatorOffset_hz`
    // from the pitch, when that speed is not 0.
    std::size_t turnCharacters = 0; // 0: one transmission
    double turnPause_s = 2;
    double otherOperatorWpm = 0;
    double otherOperatorOffset_hz = 0;
    // A receiver before the recording: a band-pass of this width around the
    // pitch and an AGC (fast attack, slow decay) after it. 0: none.
    double receiverFilter_hz = 0;
    bool receiverAgc = false;
    // The sample rate of the recording; other than 11025 the samples are at
    // that rate (the reader of a WAV file converts them).
    double rate_hz = 11025;
};

struct Recording {
    std::string text; // what was keyed, words separated by one space
    // Where each character's last element ends, in seconds from the start, in
    // the order of the characters of `text` (spaces left out).
    std::vector<double> characterEnds_s;
    std::vector<std::uint8_t> samples;
};

Recording makeRecording(const RecordingConditions& conditions);

// A band: several stations keyed at once, each from `start_s` on, over one
// white noise. Each station's `snr_db` is its level over that noise in 2500
// Hz; its own noise, level and lead are not used.
struct BandStation {
    RecordingConditions conditions;
    double start_s = 0;
};

struct Band {
    // Each station's text and where its characters end (from the start of the band).
    std::vector<Recording> stations;
    std::vector<std::uint8_t> samples;
};

// `noise` is the noise's standard deviation in steps of the samples; the
// band lasts `length_s`, or until its last station ends when that is longer.
Band makeBand(const std::vector<BandStation>& stations, double noise, double length_s,
              std::uint32_t seed);

// The code of a character of the recordings' alphabet as dots (0xA5) and
// dashes, and back: the character of a code, or '*' for an unknown code.
std::string codeOf(char character);
char characterOf(const std::string& code);
// The signs of the bundled English table: the recordings' alphabet and the
// signs of that table the alphabet leaves out.
std::vector<std::string> englishSigns();

// The text of a symbol text (one space after a letter, two after a word).
std::string readSymbols(const std::string& symbols);

// A text as a recording's text is written: runs of spaces made one, ends trimmed.
std::string words(const std::string& text);

// Edit distance between the texts, spaces trimmed and runs of spaces made one,
// over the length of the sent text.
double characterErrorRate(const std::string& sent, const std::string& received);

} // namespace telvane
