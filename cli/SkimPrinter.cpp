/*
 * Prints on standard output what the engine reports while the sound is read. The engine calls
 * receptionChanged() for a signal's changes and spotFound() for its spots, and the settings decide
 * what is printed. JSON takes the place of followed text when both are asked for; spot lines can
 * come beside either. Followed text waits per signal in words_ until a word is complete.
 */
#include "cli/SkimPrinter.h"

#include "cli/Output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace telvane {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void SkimPrinter::receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) {
    const auto index = engine.indexOf(change.signal);
    if (!index)
        return;
    const SignalReport report = engine.report(*index);
    const double seconds =
        static_cast<double>(engine.samplesHeard()) / ReceptionEngine::kSampleRate_hz;
    if (settings_.json && change.textChanged)
        std::printf("{\"t\": %.2f, \"id\": %d, \"pitch\": %.0f, \"wpm\": %.0f, \"snr\": %.0f, "
                    "\"final\": %s, \"pending\": %s}\n",
                    seconds, report.id, report.pitch_hz, report.wpm, report.snr_db,
                    jsonString(utf8(change.finalAdded)).c_str(),
                    jsonString(utf8(change.pending)).c_str());
    if (settings_.follow && !settings_.json) {
        // Whole words, each line led by the signal's pitch.
        std::string& words = words_[change.signal];
        words += change.finalAdded;
        // While the engine runs, text goes out up to the last space: "CQ DE JA" prints "CQ DE" and
        // keeps " JA". Once it has stopped, the rest goes out too.
        const std::size_t end = engine.running() ? words.rfind(' ') : words.size();
        if (end != std::string::npos && end > 0) {
            const std::string line = trimmed(words.substr(0, end));
            words.erase(0, end);
            if (!line.empty())
                std::printf("%4.0f Hz  %s\n", report.pitch_hz, utf8(line).c_str());
        }
    }
}

void SkimPrinter::spotFound(const ReceptionEngine&, const Spot& spot) {
    if (!settings_.spots)
        return;
    // The column layout of a cluster's spot: the frequency ends in column 24,
    // the call begins in 27, the comment in 40, the time in 71.
    std::string line = "DX de " + settings_.node.toStdString() + ":";
    char frequency[32];
    // The dial is in kHz and the pitch in Hz: 7010 and 800 give 7010.8.
    std::snprintf(frequency, sizeof frequency, "%.1f", settings_.dial_khz + spot.pitch_hz / 1000);
    // min() keeps the unsigned subtraction from wrapping. "DX de TELVANE-#:" is 16 long and
    // "7010.8" 6, so 2 blanks are added; with a 15-character node 22 + 6 passes 24, and the one
    // blank left moves the later columns right.
    line.append(std::max<std::size_t>(
                    1, 24 - std::min<std::size_t>(24, line.size() + std::strlen(frequency))),
                ' ');
    line += frequency;
    line += "  ";
    line += spot.call;
    line.append(std::max<std::size_t>(1, 13 - std::min<std::size_t>(13, spot.call.size())), ' ');
    char comment[64];
    // The clamps hold both numbers to three places, which makes the comment 20 characters long; 11
    // blanks then bring the time to its column.
    std::snprintf(comment, sizeof comment, "CW %3.0f dB %3.0f WPM %s",
                  std::clamp(spot.snr_db, -99.0, 99.0), std::clamp(spot.wpm, 0.0, 999.0),
                  spot.cq ? "CQ" : "DX");
    line += comment;
    line.append(std::max<std::size_t>(1, 31 - std::min<std::size_t>(31, std::strlen(comment))),
                ' ');
    const std::time_t when = started_ + static_cast<std::time_t>(static_cast<double>(spot.sample) /
                                                                 ReceptionEngine::kSampleRate_hz);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char time[8];
    std::snprintf(time, sizeof time, "%02d%02dZ", utc.tm_hour, utc.tm_min);
    line += time;
    std::printf("%s\n", line.c_str());
}

} // namespace telvane
