/*
 * Synthesises Morse recordings with a known text and scores what was read back from them.
 * makeRecording lays keyed marks on a time line in seconds, turns them into smooth envelopes, then
 * builds the sound sample by sample; makeBand mixes several such recordings under one noise.
 * Seeded generators drive both, so the order of the draws is part of the result: a draw added or
 * moved changes what follows it. The scoring side compares texts with their spaces normalised, and
 * symbols are read back through the same code table that keyed them.
 */
#include "bench/TestRecording.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace telvane {
namespace {

// Codes handed out carry this byte for a dot, while table() is written with '.'; the keying reads
// table() directly and so tests for '.'.
constexpr char kDotByte = char(0xA5);

const std::map<char, const char*>& table() {
    static const std::map<char, const char*> table = {
        {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},
        {'F', "..-."},  {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},
        {'K', "-.-"},   {'L', ".-.."},   {'M', "--"},     {'N', "-."},     {'O', "---"},
        {'P', ".--."},  {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},    {'T', "-"},
        {'U', "..-"},   {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},   {'Y', "-.--"},
        {'Z', "--.."},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},  {'4', "....-"},
        {'5', "....."}, {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},
        {'0', "-----"}, {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'/', "-..-."},
        {'=', "-...-"}};
    return table;
}

} // namespace

std::string words(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Skipping a space at the start or after another leaves at most one at the end, which the
        // single pop_back below removes: "  A  B " becomes "A B".
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string codeOf(char character) {
    const auto found = table().find(character);
    // A character outside the table gives an empty code, not an error.
    if (found == table().end())
        return {};
    std::string code = found->second;
    std::replace(code.begin(), code.end(), '.', kDotByte);
    return code;
}

char characterOf(const std::string& code) {
    // Patterns are converted by codeOf before comparing, so the code passed in must use the 0xA5
    // dot. No pattern is empty, so an empty code ends at '*'.
    for (const auto& [character, pattern] : table())
        if (codeOf(character) == code)
            return character;
    return '*';
}

std::vector<std::string> englishSigns() {
    std::vector<std::string> signs;
    for (const auto& [character, pattern] : table())
        signs.push_back(codeOf(character));
    for (std::string code : {"---...", ".----.", "-....-", "-.--.", "-.--.-", ".-..-.", ".-.-.",
                             ".--.-.", "-.-.-"}) {
        std::replace(code.begin(), code.end(), '.', kDotByte);
        signs.push_back(code);
    }
    return signs;
}

namespace {

struct Keyed {
    double from_s, to_s;
    int source; // 0: the operator, 1: the other operator, 2: the other station
};

// Raised-cosine edges centred on the key's edges.
void addEnvelope(std::vector<float>& envelope, double rate_hz, const Keyed& m, double edge_s) {
    const std::size_t total = envelope.size();
    // The ramps reach half an edge beyond the mark on both sides. The start is held at 0 because
    // converting a negative double to size_t is undefined; the end is cut to the envelope's
    // length.
    const auto from = static_cast<std::size_t>(std::max(0.0, (m.from_s - edge_s / 2) * rate_hz));
    const auto to = std::min(total, static_cast<std::size_t>((m.to_s + edge_s / 2) * rate_hz) + 1);
    for (std::size_t i = from; i < to; ++i) {
        const double at = static_cast<double>(i) / rate_hz;
        auto ramp = [&](double x) { // x from -1/2 to 1/2 of the edge
            if (edge_s <= 0)
                return x >= 0 ? 1.0 : 0.0;
            // At the key's edge x is 0 and the level one half; with a 5 ms edge it is 0 at 2.5 ms
            // before and 1 at 2.5 ms after.
            const double u = std::clamp(x / edge_s + 0.5, 0.0, 1.0);
            return 0.5 - 0.5 * std::cos(std::numbers::pi * u);
        };
        // The lower ramp wins, so a mark shorter than the edge never reaches full level. Taking
        // the maximum below keeps overlapping marks at 1 or less, where a sum would exceed it.
        const double value = std::min(ramp(at - m.from_s), ramp(m.to_s - at));
        envelope[i] = std::max(envelope[i], static_cast<float>(value));
    }
}

// A band-pass section (the audio cookbook's, 0 dB at the centre).
struct BandPass {
    // The last two inputs and outputs carry over between calls, so a section serves one stream,
    // fed in order. The middle input coefficient is 0 and left out.
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass(double centre_hz, double width_hz, double rate_hz) {
        const double w = 2 * std::numbers::pi * centre_hz / rate_hz;
        // The divisor is twice the section's Q, the centre over the width.
        const double alpha = std::sin(w) / (2 * centre_hz / width_hz);
        const double a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace

Recording makeRecording(const RecordingConditions& conditions) {
    std::mt19937 random(conditions.seed);
    // What the plain recordings never draw comes from its own generator, so
    // they stay as they were.
    std::mt19937 extra(conditions.seed * 2654435761u + 12345u);
    Recording recording;
    // The text: mostly letters, some figures and signs.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", figures = "0123456789",
                      signs = ".,?/=";
    auto makeText = [&](std::mt19937& from, std::size_t characters) {
        auto pick = [&](const std::string& set) {
            return set[std::uniform_int_distribution<std::size_t>(0, set.size() - 1)(from)];
        };
        std::string text;
        std::size_t count = 0;
        // Only characters count towards the length, not spaces, and the last word is cut short
        // when the count is reached.
        while (count < characters) {
            if (!text.empty())
                text += ' ';
            const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 6)(from);
            for (std::size_t i = 0; i < length && count < characters; ++i, ++count) {
                const double kind = std::uniform_real_distribution<double>(0, 1)(from);
                // About 80 % letters, 13 % figures and 7 % signs.
                text += pick(kind < 0.8 ? letters : kind < 0.93 ? figures : signs);
            }
        }
        return text;
    };
    recording.text =
        conditions.text.empty() ? makeText(random, conditions.characters) : conditions.text;
    // The text's size stands for no change, since the index of a keyed character stays below it.
    // Otherwise this becomes the index, without spaces, of the first word start late enough: "AB
    // CDE F" with changeAt 3 passes D, inside a word, and gives 5, the F.
    std::size_t changeAt = conditions.changeAt > 0 ? recording.text.size() : 0;
    for (std::size_t i = 0, count = 0; conditions.changeAt > 0 && i < recording.text.size(); ++i) {
        if (recording.text[i] == ' ')
            continue;
        if (count >= conditions.changeAt && (i == 0 || recording.text[i - 1] == ' ')) {
            changeAt = count;
            break;
        }
        ++count;
    }
    // The keying.
    std::normal_distribution<double> normal;
    auto jittered = [&](double length_s) {
        // The deviation is drawn even when the jitter is 0, so changing the jitter leaves the
        // later draws of phase and noise as they were. A jitter of 0.1 keeps lengths within 0.75
        // to 1.25 of nominal.
        double z = normal(random); // a normal deviation, never beyond 2.5 of it
        while (std::abs(z) > 2.5)
            z = normal(random);
        return length_s * std::max(0.3, 1 + conditions.jitter * z);
    };
    std::vector<Keyed> marks;
    double t = conditions.lead_s;
    // Farnsworth spacing (the ARRL's timing): the characters keep their speed,
    // and the time the slower overall speed adds goes into the letter and word
    // gaps, 3 : 7.
    auto gapUnit = [&](double wpm) {
        if (conditions.farnsworthWpm <= 0 || conditions.farnsworthWpm >= wpm)
            return 1.2 / wpm;
        // The standard word has 31 units of keying and inner gaps and 19 of letter and word gaps.
        // At 20 wpm slowed to 10, the word takes 6 s, the keying 31 * 0.06 = 1.86 s, and the gap
        // unit is 4.14 / 19 = 0.218 s instead of 0.06 s.
        const double c = wpm, s = conditions.farnsworthWpm;
        return (60 * c - 37.2 * s) / (c * s) / 19;
    };
    if (conditions.carrierBefore_s > 0) {
        marks.push_back({t, t + conditions.carrierBefore_s, 0});
        t += conditions.carrierBefore_s + 7 * gapUnit(conditions.wpm);
    }
    std::size_t index = 0, turnCount = 0;
    int source = 0;
    for (std::size_t i = 0; i < recording.text.size(); ++i) {
        const char c = recording.text[i];
        // A space adds no time of its own, as the character before it already added the word gap.
        // Turns change only here, so a transmission runs on to the end of its word.
        if (c == ' ') {
            if (conditions.turnCharacters > 0 && turnCount >= conditions.turnCharacters) {
                // The next transmission.
                turnCount = 0;
                t += conditions.turnPause_s;
                if (conditions.otherOperatorWpm > 0)
                    source = 1 - source;
            }
            continue;
        }
        // The index counts keyed characters without spaces, as changeAt does. The other operator's
        // speed takes precedence over this change.
        const bool secondHalf =
            conditions.wpmAfter > 0 &&
            index >= (conditions.changeAt > 0 ? changeAt : conditions.characters / 2);
        const double wpm = source == 1                 ? conditions.otherOperatorWpm
                           : secondHalf ? conditions.wpmAfter
                                        : conditions.wpm;
        const double unit_s = 1.2 / wpm;
        const double gapUnit_s = gapUnit(wpm);
        // Throws std::out_of_range for a character outside the table, so a given text must keep to
        // its capitals, figures and signs.
        const std::string code = table().at(c);
        for (std::size_t e = 0; e < code.size(); ++e) {
            const double length_s = jittered((code[e] == '.' ? 1 : conditions.dashDots) * unit_s);
            marks.push_back({t, t + length_s, source});
            t += length_s;
            if (e + 1 < code.size())
                t += jittered(unit_s);
        }
        // Taken before the gap is added, so the time is that of the last element's end.
        recording.characterEnds_s.push_back(t);
        const bool wordEnds = i + 1 >= recording.text.size() || recording.text[i + 1] == ' ';
        // The last character gets a word gap too, which sets off a closing carrier or lengthens
        // the silence at the end.
        t += jittered((wordEnds ? conditions.wordGapDots : conditions.letterGapDots) * gapUnit_s);
        ++index;
        ++turnCount;
    }
    if (conditions.carrierAfter_s > 0) {
        marks.push_back({t, t + conditions.carrierAfter_s, 0});
        t += conditions.carrierAfter_s;
    }
    t += conditions.after_s >= 0 ? conditions.after_s : conditions.lead_s;
    // The other station keys its own text from the start to the end.
    if (conditions.otherOffset_hz != 0) {
        const double unit_s = 1.2 / conditions.otherWpm;
        double at = std::uniform_real_distribution<double>(0, 1)(extra);
        // Fresh texts of 50 characters follow one another until the recording's end, where a mark
        // still sounding is cut.
        while (at < t) {
            const std::string text = makeText(extra, 50);
            for (std::size_t i = 0; i < text.size() && at < t; ++i) {
                if (text[i] == ' ')
                    continue;
                const std::string code = table().at(text[i]);
                for (std::size_t e = 0; e < code.size(); ++e) {
                    const double length_s = (code[e] == '.' ? 1 : 3) * unit_s;
                    marks.push_back({at, std::min(t, at + length_s), 2});
                    at += length_s + (e + 1 < code.size() ? unit_s : 0);
                }
                at += (i + 1 >= text.size() || text[i + 1] == ' ' ? 7 : 3) * unit_s;
            }
        }
    }
    // The sound, then noise.
    const double rate_hz = conditions.rate_hz;
    const auto total = static_cast<std::size_t>(std::ceil(t * rate_hz));
    // Sources have separate envelopes because their pitches and levels differ. The conditions for
    // allocating must match those for adding marks above: addEnvelope writes nothing into an empty
    // envelope, so the marks would be lost silently.
    std::vector<float> envelope(total, 0.0f), otherOperator, otherStation;
    if (conditions.otherOperatorWpm > 0)
        otherOperator.assign(total, 0.0f);
    if (conditions.otherOffset_hz != 0)
        otherStation.assign(total, 0.0f);
    const double edge_s = conditions.edge_ms / 1000;
    for (const Keyed& m : marks)
        addEnvelope(m.source == 0 ? envelope : m.source == 1 ? otherOperator : otherStation, rate_hz,
                    m, edge_s);
    const double amplitude = conditions.level * 127;
    double sigma = 0;
    // The SNR is defined in 2500 Hz but white noise fills half the sample rate, so its power is
    // scaled up by 5512.5 / 2500 = 2.205 at 11025/s. Level 0.5 at 10 dB gives an amplitude of 63.5
    // and a sigma of about 21.1.
    if (std::isfinite(conditions.snr_db))
        sigma = std::sqrt(amplitude * amplitude / 2 / std::pow(10, conditions.snr_db / 10) *
                          (rate_hz / 2) / 2500);
    const double phase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
    const double step = 2 * std::numbers::pi * conditions.pitch_hz / rate_hz;
    std::uniform_real_distribution<double> uniform(0, 1);
    // These phases are drawn whether used or not, so turning fading on does not move the crashes.
    const double fadePhase1 = 2 * std::numbers::pi * uniform(extra);
    const double fadePhase2 = 2 * std::numbers::pi * uniform(extra);
    const double otherPhase = 2 * std::numbers::pi * uniform(extra);
    const double otherAmplitude = amplitude * std::pow(10, conditions.otherLevel_db / 20);
    // Crashes: when each starts, how long it lasts, how loud it is.
    double nextCrash_s = conditions.crashesPerSecond > 0
                             ? std::exponential_distribution<double>(conditions.crashesPerSecond)(extra)
                             : t + 1;
    // With no crashes the next one lies past the end, and an end of -1 keeps the crash branch
    // closed until the first.
    double crashEnd_s = -1, crashLength_s = 1, crashLevel = 0, crashFrom_s = 0;
    std::vector<BandPass> receiver;
    // Two equal sections in series are narrower than one, by about 0.64 at the 3 dB points, so
    // each is made wider: 500 Hz needs about 781 Hz.
    if (conditions.receiverFilter_hz > 0)
        for (int i = 0; i < 2; ++i)
            receiver.emplace_back(conditions.pitch_hz, conditions.receiverFilter_hz / 0.64,
                                  rate_hz);
    // Smoothing factors per sample for time constants of 2 ms and 0.5 s.
    const double attack = 1 - std::exp(-1 / (0.002 * rate_hz));
    const double decay = 1 - std::exp(-1 / (0.5 * rate_hz));
    const double agcTarget = 0.5 * 127;
    // Starting at the tone's amplitude avoids a burst of high gain before the first mark.
    double agcLevel = amplitude;
    recording.samples.resize(total);
    for (std::size_t i = 0; i < total; ++i) {
        const double at = static_cast<double>(i) / rate_hz;
        double angle = step * static_cast<double>(i) + phase;
        // The phase is the integral of the frequency, hence half of 2 pi times drift times the
        // square of the time: 1 Hz/s puts the pitch 10 Hz higher after 10 s.
        if (conditions.drift_hz_per_s != 0)
            angle += std::numbers::pi * conditions.drift_hz_per_s * at * at;
        double v = amplitude * envelope[i] * std::sin(angle);
        if (!otherOperator.empty())
            v += amplitude * otherOperator[i] *
                 std::sin(angle + 2 * std::numbers::pi * conditions.otherOperatorOffset_hz * at);
        if (conditions.fadeDepth_db > 0) {
            const double w = 2 * std::numbers::pi * conditions.fadeRate_hz * at;
            // The two cosines sum to between -2 and 2, so the fade stays within 0 to 1 and only
            // lowers the level. It is applied before the other station and the noise are added,
            // which therefore do not fade.
            const double fade = 0.5 + 0.25 * (std::cos(w + fadePhase1) +
                                              std::cos(1.37 * w + fadePhase2));
            v *= std::pow(10, -conditions.fadeDepth_db * fade / 20);
        }
        if (!otherStation.empty())
            v += otherAmplitude * otherStation[i] *
                 std::sin(2 * std::numbers::pi * (conditions.pitch_hz + conditions.otherOffset_hz) *
                              at +
                          otherPhase);
        if (sigma > 0) {
            double noise = sigma * normal(random);
            if (conditions.noiseSwing_db > 0) {
                const double w = 2 * std::numbers::pi * conditions.noiseSwingRate_hz * at;
                // The swing is 1 at time 0, so the noise starts at its quietest and reaches its
                // full level half a period later, after 5 s at 0.1 Hz.
                const double swing = 0.5 + 0.5 * std::cos(w);
                noise *= std::pow(10, -conditions.noiseSwing_db * swing / 20);
            }
            v += noise;
        }
        if (at >= nextCrash_s) {
            crashFrom_s = at;
            crashLength_s = 0.002 + 0.018 * uniform(extra);
            crashEnd_s = at + crashLength_s;
            crashLevel = amplitude * (2 + 4 * uniform(extra));
            // Counted from this crash's end, so crashes do not overlap.
            nextCrash_s = at + crashLength_s +
                          std::exponential_distribution<double>(conditions.crashesPerSecond)(extra);
        }
        // The burst decays to about 5 % by its end, exp(-3), and 1.7 brings the uniform draw's RMS
        // close to 1.
        if (at < crashEnd_s)
            v += crashLevel * std::exp(-3 * (at - crashFrom_s) / crashLength_s) *
                 (2 * uniform(extra) - 1) * 1.7;
        // The filter comes after the noise and crashes and before the AGC, so the gain follows
        // only what passes the filter.
        for (BandPass& section : receiver)
            v = section(v);
        if (conditions.receiverAgc) {
            const double magnitude = std::abs(v);
            agcLevel += (magnitude > agcLevel ? attack : decay) * (magnitude - agcLevel);
            // The floor limits the gain in silence; at level 0.5 it is at most 63.5 / 0.635 = 100.
            v *= agcTarget / std::max(agcLevel, 0.01 * amplitude);
        }
        // Silence is 128, and louder peaks such as crashes clip at 0 and 255.
        recording.samples[i] =
            static_cast<std::uint8_t>(std::clamp(std::lround(128 + v), 0L, 255L));
    }
    return recording;
}

Band makeBand(const std::vector<BandStation>& stations, double noise, double length_s,
              std::uint32_t seed) {
    // Each station is made four times as loud as it will be, without noise,
    // so that the steps of its samples are a quarter of a step of the band.
    constexpr double kFiner = 4;
    // Stations are added sample for sample, so their own rate_hz must be this rate too.
    const double rate_hz = 11025;
    Band band;
    std::vector<double> sum(static_cast<std::size_t>(std::ceil(length_s * rate_hz)), 0.0);
    for (const BandStation& station : stations) {
        RecordingConditions conditions = station.conditions;
        // This inverts makeRecording's noise formula and must read snr_db before it is overwritten
        // below. Noise 10 at 10 dB gives a power of 453.5, an amplitude of 30.1 and a level of
        // 0.95; the level stops at 1, an amplitude of 31.75 in the band.
        const double power = noise * noise * 2500 / (rate_hz / 2) *
                             std::pow(10, conditions.snr_db / 10); // the tone's, A²/2
        conditions.level = std::min(1.0, kFiner * std::sqrt(2 * power) / 127);
        conditions.snr_db = std::numeric_limits<double>::infinity();
        conditions.lead_s = 0;
        conditions.after_s = 0.2;
        Recording recording = makeRecording(conditions);
        // The offset is unsigned, so start_s must not be negative.
        const auto from = static_cast<std::size_t>(std::lround(station.start_s * rate_hz));
        if (sum.size() < from + recording.samples.size())
            sum.resize(from + recording.samples.size(), 0.0);
        for (std::size_t i = 0; i < recording.samples.size(); ++i)
            sum[from + i] += (recording.samples[i] - 128.0) / kFiner;
        for (double& end : recording.characterEnds_s)
            end += station.start_s;
        // The samples are already in the sum; the band keeps only the text and the character ends.
        recording.samples.clear();
        band.stations.push_back(std::move(recording));
    }
    std::mt19937 random(seed);
    // The standard distribution requires a deviation above 0.
    std::normal_distribution<double> normal(0, noise);
    band.samples.resize(sum.size());
    for (std::size_t i = 0; i < sum.size(); ++i)
        band.samples[i] = static_cast<std::uint8_t>(
            std::clamp(std::lround(128 + sum[i] + normal(random)), 0L, 255L));
    return band;
}

std::string readSymbols(const std::string& symbols) {
    std::string text, code;
    for (char c : symbols) {
        // The first space ends a letter; a second finds no code pending and becomes the word's
        // space. The symbols for T, E, two spaces and T read "TE T".
        if (c != ' ') {
            code += c;
        } else if (!code.empty()) {
            text += characterOf(code);
            code.clear();
        } else {
            text += ' ';
        }
    }
    // The last letter may have no space after it.
    if (!code.empty())
        text += characterOf(code);
    return text;
}

double characterErrorRate(const std::string& sent, const std::string& received) {
    const std::string a = words(sent), b = words(received);
    // An empty sent text would divide by zero, so it scores 0 or 1 outright.
    if (a.empty())
        return b.empty() ? 0 : 1;
    // Edit distance in two rows: row[j] is the cost of turning the sent characters handled so far
    // into the first j received ones. Extra characters can push the rate above 1: "E" received as
    // "EEE" gives 2.
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] != b[j - 1])});
        row.swap(next);
    }
    return static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

} // namespace telvane
