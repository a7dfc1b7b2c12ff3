#pragma once
// Generated recordings of keyed Morse for measuring the keying detectors: a
// seeded random text of letters, figures and signs, keyed at a given speed and
// pitch with 5 ms edges, optionally with timing jitter, Farnsworth gaps, a
// speed change in the middle, a long carrier and white noise, as unsigned
// samples at 11025/s like the capture buffers.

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
    double farnsworthWpm = 0; // the overall speed with Farnsworth gaps; 0 keeps `wpm`
    double pitch_hz = 700;
    double level = 0.5;                                      // the tone's amplitude, of full scale
    double snr_db = std::numeric_limits<double>::infinity(); // tone over noise in 2500 Hz
    double jitter = 0;          // standard deviation of each element, of its length
    double carrierBefore_s = 0; // a steady tone, a word gap before the text
    double carrierAfter_s = 0;  // a steady tone, a word gap after the text
    double edge_ms = 5;         // rise and fall of each element
    double lead_s = 0.5;        // silence (or noise) before and after
};

struct Recording {
    std::string text; // what was keyed, words separated by one space
    // Where each character's last element ends, in seconds from the start, in
    // the order of the characters of `text` (spaces left out).
    std::vector<double> characterEnds_s;
    std::vector<std::uint8_t> samples;
};

Recording makeRecording(const RecordingConditions& conditions);

// The code of a character of the recordings' alphabet as dots (0xA5) and
// dashes, and back: the character of a code, or '*' for an unknown code.
std::string codeOf(char character);
char characterOf(const std::string& code);

// The text of a symbol text (one space after a letter, two after a word).
std::string readSymbols(const std::string& symbols);

// Edit distance between the texts, spaces trimmed and runs of spaces made one,
// over the length of the sent text.
double characterErrorRate(const std::string& sent, const std::string& received);

} // namespace telvane
