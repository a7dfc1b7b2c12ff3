#include "TestRecording.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace telvane {
namespace {

constexpr double kRate_hz = 11025;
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

struct Interval {
    double from_s, to_s;
};

std::string normalised(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

std::string codeOf(char character) {
    const auto found = table().find(character);
    if (found == table().end())
        return {};
    std::string code = found->second;
    std::replace(code.begin(), code.end(), '.', kDotByte);
    return code;
}

char characterOf(const std::string& code) {
    for (const auto& [character, pattern] : table())
        if (codeOf(character) == code)
            return character;
    return '*';
}

Recording makeRecording(const RecordingConditions& conditions) {
    std::mt19937 random(conditions.seed);
    Recording recording;
    // The text: mostly letters, some figures and signs.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", figures = "0123456789",
                      signs = ".,?/=";
    auto pick = [&](const std::string& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::size_t count = 0;
    while (count < conditions.characters) {
        if (!recording.text.empty())
            recording.text += ' ';
        const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 6)(random);
        for (std::size_t i = 0; i < length && count < conditions.characters; ++i, ++count) {
            const double kind = std::uniform_real_distribution<double>(0, 1)(random);
            recording.text += pick(kind < 0.8 ? letters : kind < 0.93 ? figures : signs);
        }
    }
    // The keying.
    std::normal_distribution<double> normal;
    auto jittered = [&](double length_s) {
        double z = normal(random); // a normal deviation, never beyond 2.5 of it
        while (std::abs(z) > 2.5)
            z = normal(random);
        return length_s * std::max(0.3, 1 + conditions.jitter * z);
    };
    std::vector<Interval> marks;
    double t = conditions.lead_s;
    // Farnsworth spacing (the ARRL's timing): the characters keep their speed,
    // and the time the slower overall speed adds goes into the letter and word
    // gaps, 3 : 7.
    auto gapUnit = [&](double wpm) {
        if (conditions.farnsworthWpm <= 0 || conditions.farnsworthWpm >= wpm)
            return 1.2 / wpm;
        const double c = wpm, s = conditions.farnsworthWpm;
        return (60 * c - 37.2 * s) / (c * s) / 19;
    };
    if (conditions.carrierBefore_s > 0) {
        marks.push_back({t, t + conditions.carrierBefore_s});
        t += conditions.carrierBefore_s + 7 * gapUnit(conditions.wpm);
    }
    std::size_t index = 0;
    for (std::size_t i = 0; i < recording.text.size(); ++i) {
        const char c = recording.text[i];
        if (c == ' ')
            continue;
        const bool secondHalf = conditions.wpmAfter > 0 && index >= conditions.characters / 2;
        const double unit_s = 1.2 / (secondHalf ? conditions.wpmAfter : conditions.wpm);
        const double gapUnit_s = gapUnit(secondHalf ? conditions.wpmAfter : conditions.wpm);
        const std::string code = table().at(c);
        for (std::size_t e = 0; e < code.size(); ++e) {
            const double length_s = jittered((code[e] == '.' ? 1 : 3) * unit_s);
            marks.push_back({t, t + length_s});
            t += length_s;
            if (e + 1 < code.size())
                t += jittered(unit_s);
        }
        recording.characterEnds_s.push_back(t);
        const bool wordEnds = i + 1 >= recording.text.size() || recording.text[i + 1] == ' ';
        t += jittered((wordEnds ? 7 : 3) * gapUnit_s);
        ++index;
    }
    if (conditions.carrierAfter_s > 0) {
        marks.push_back({t, t + conditions.carrierAfter_s});
        t += conditions.carrierAfter_s;
    }
    t += conditions.lead_s;
    // The sound: raised-cosine edges centred on the key's edges, then noise.
    const auto total = static_cast<std::size_t>(std::ceil(t * kRate_hz));
    std::vector<float> envelope(total, 0.0f);
    const double edge_s = conditions.edge_ms / 1000;
    for (const Interval& m : marks) {
        const auto from =
            static_cast<std::size_t>(std::max(0.0, (m.from_s - edge_s / 2) * kRate_hz));
        const auto to =
            std::min(total, static_cast<std::size_t>((m.to_s + edge_s / 2) * kRate_hz) + 1);
        for (std::size_t i = from; i < to; ++i) {
            const double at = static_cast<double>(i) / kRate_hz;
            auto ramp = [&](double x) { // x from -1/2 to 1/2 of the edge
                if (edge_s <= 0)
                    return x >= 0 ? 1.0 : 0.0;
                const double u = std::clamp(x / edge_s + 0.5, 0.0, 1.0);
                return 0.5 - 0.5 * std::cos(std::numbers::pi * u);
            };
            const double value = std::min(ramp(at - m.from_s), ramp(m.to_s - at));
            envelope[i] = std::max(envelope[i], static_cast<float>(value));
        }
    }
    const double amplitude = conditions.level * 127;
    double sigma = 0;
    if (std::isfinite(conditions.snr_db))
        sigma = std::sqrt(amplitude * amplitude / 2 / std::pow(10, conditions.snr_db / 10) *
                          (kRate_hz / 2) / 2500);
    const double phase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
    const double step = 2 * std::numbers::pi * conditions.pitch_hz / kRate_hz;
    recording.samples.resize(total);
    for (std::size_t i = 0; i < total; ++i) {
        double v = amplitude * envelope[i] * std::sin(step * static_cast<double>(i) + phase);
        if (sigma > 0)
            v += sigma * normal(random);
        recording.samples[i] =
            static_cast<std::uint8_t>(std::clamp(std::lround(128 + v), 0L, 255L));
    }
    return recording;
}

std::string readSymbols(const std::string& symbols) {
    std::string text, code;
    for (char c : symbols) {
        if (c != ' ') {
            code += c;
        } else if (!code.empty()) {
            text += characterOf(code);
            code.clear();
        } else {
            text += ' ';
        }
    }
    if (!code.empty())
        text += characterOf(code);
    return text;
}

double characterErrorRate(const std::string& sent, const std::string& received) {
    const std::string a = normalised(sent), b = normalised(received);
    if (a.empty())
        return b.empty() ? 0 : 1;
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
