// The whole band read at once, measured on generated bands:
//
//   band_benchmark [--seed N]        ten stations (400-2600 Hz, 15-35 WPM, +3..+20 dB, one
//                                    fading, one hand-sent, one drifting): each station's
//                                    CER, pitch and speed, the missed stations, the rows
//                                    that are only noise, the live delay of the text
//   band_benchmark --pair            two stations 40 Hz apart, one 6 dB weaker
//   band_benchmark --block N         the detectors' block (1050, as live; a file's 22050)
//   band_benchmark --speed           processor time of the ten stations over their sound
//   band_benchmark --hour            resident memory over an hour of stations coming and going
//   band_benchmark --write OUT.wav [--pair]   the band as a WAV file, its texts on stdout

#include "bench/TestRecording.h"
#include "core/codetable/LoadedTable.h"
#include "core/receive/ReceptionEngine.h"
#include "core/sound/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace telvane;

namespace {

constexpr double kRate_hz = 11025;
constexpr double kNoise = 3; // steps of the samples: room for ten stations up to +20 dB

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Station {
    BandStation band;
    const char* what = "";
    double wpm() const { return band.conditions.wpm; }
};

std::vector<Station> tenStations(std::uint32_t seed) {
    struct Plan {
        double pitch, wpm, snr, start;
        std::size_t characters;
        const char* what;
    };
    const Plan plans[] = {
        {420, 18, 12, 0, 60, ""},   {640, 25, 6, 4, 70, "fading"},
        {850, 30, 16, 1, 90, ""},   {1080, 15, 9, 8, 40, "hand-sent"},
        {1300, 22, 3, 2, 55, ""},   {1360, 28, 20, 12, 70, ""},
        {1620, 35, 10, 6, 110, ""}, {1900, 20, 14, 20, 45, "drifting"},
        {2260, 16, 5, 3, 45, ""},   {2590, 32, 18, 15, 80, ""},
    };
    std::vector<Station> stations;
    std::uint32_t n = 0;
    for (const Plan& plan : plans) {
        Station station;
        RecordingConditions& c = station.band.conditions;
        c.seed = seed * 101 + ++n;
        c.pitch_hz = plan.pitch;
        c.wpm = plan.wpm;
        c.snr_db = plan.snr;
        c.characters = plan.characters;
        station.band.start_s = plan.start;
        station.what = plan.what;
        if (std::strcmp(plan.what, "fading") == 0) {
            c.fadeDepth_db = 15;
            c.fadeRate_hz = 0.2;
        } else if (std::strcmp(plan.what, "hand-sent") == 0) {
            c.jitter = 0.12;
            c.dashDots = 3.4;
            c.letterGapDots = 3.5;
            c.wordGapDots = 7.5;
        } else if (std::strcmp(plan.what, "drifting") == 0) {
            c.drift_hz_per_s = 0.5;
        }
        stations.push_back(station);
    }
    return stations;
}

std::vector<Station> pairStations(std::uint32_t seed) {
    std::vector<Station> stations(2);
    stations[0].band.conditions.pitch_hz = 800;
    stations[0].band.conditions.wpm = 22;
    stations[0].band.conditions.snr_db = 15;
    stations[0].band.conditions.characters = 80;
    stations[1].band.conditions.pitch_hz = 840;
    stations[1].band.conditions.wpm = 27;
    stations[1].band.conditions.snr_db = 9;
    stations[1].band.conditions.characters = 90;
    stations[1].band.start_s = 1.5;
    stations[1].what = "6 dB weaker";
    for (std::size_t i = 0; i < 2; ++i)
        stations[i].band.conditions.seed = seed * 31 + static_cast<std::uint32_t>(i);
    return stations;
}

Band makeBandOf(const std::vector<Station>& stations, std::uint32_t seed) {
    std::vector<BandStation> band;
    for (const Station& station : stations)
        band.push_back(station.band);
    return makeBand(band, kNoise, 10, seed);
}

std::shared_ptr<const LoadedTable> englishTable() {
    auto table = std::make_shared<LoadedTable>();
    if (!table->load(TELVANE_TABLES_DIR "/ENGLISH.CWD")) {
        std::fprintf(stderr, "cannot read the English table\n");
        std::exit(1);
    }
    return table;
}

// The text of every signal as it grew.
struct Watcher : ReceptionWatcher {
    struct Seen {
        double time_s;
        std::string text; // final and pending, without spaces
    };
    std::map<int, std::vector<Seen>> seen;
    void receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) override {
        const auto index = engine.indexOf(change.signal);
        if (!index || !engine.running() || !change.textChanged)
            return;
        std::string text = engine.text(*index);
        std::erase(text, ' ');
        seen[change.signal].push_back(
            {static_cast<double>(engine.samplesHeard()) / kRate_hz, std::move(text)});
    }
    // When each character of the sent text first showed, as far as the text
    // shown agreed with it from its start.
    std::vector<double> shownAt(int id, std::string sent) const {
        std::erase(sent, ' ');
        std::vector<double> times;
        const auto found = seen.find(id);
        if (found == seen.end())
            return times;
        for (const Seen& s : found->second) {
            std::size_t same = 0;
            while (same < s.text.size() && same < sent.size() && s.text[same] == sent[same])
                ++same;
            while (times.size() < same)
                times.push_back(s.time_s);
        }
        return times;
    }
};

struct Reading {
    std::vector<SignalReport> rows;
    Watcher watcher;
};

std::size_t detectorBlock = kLiveBlockSamples;

void read(const Band& band, Reading& reading, std::size_t piece = 512) {
    ReceptionEngine engine(
        ReceptionEngine::Options{.keepAudio = false, .bandBlockSamples = detectorBlock});
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Filter);
    engine.setTables({englishTable(), nullptr});
    engine.addWatcher(&reading.watcher);
    for (std::size_t at = 0; at < band.samples.size(); at += piece)
        engine.feed(std::span(band.samples).subspan(at, std::min(piece, band.samples.size() - at)));
    engine.finish();
    for (std::size_t i = 0; i < engine.signalCount(); ++i)
        reading.rows.push_back(engine.report(i));
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

int accuracy(const std::vector<Station>& stations, std::uint32_t seed, bool pair) {
    const Band band = makeBandOf(stations, seed);
    Reading reading;
    read(band, reading);
    std::vector<double> cers, delays;
    std::vector<bool> matched(reading.rows.size(), false);
    int missed = 0;
    double worstPitch = 0, worstSpeed = 0;
    std::printf("%-8s %-10s %5s %5s %6s  %-6s %-7s %6s %5s  %s\n", "pitch", "", "WPM", "SNR", "CER",
                "found", "pitch", "WPM", "SNR", "read");
    for (std::size_t s = 0; s < stations.size(); ++s) {
        const RecordingConditions& c = stations[s].band.conditions;
        const Recording& sent = band.stations[s];
        const double duration = sent.characterEnds_s.back() - stations[s].band.start_s;
        const double endPitch = c.pitch_hz + c.drift_hz_per_s * duration;
        // The row nearest the station's pitch; of several, the one that reads it best.
        int best = -1;
        double bestCer = 2;
        for (std::size_t r = 0; r < reading.rows.size(); ++r) {
            if (std::abs(reading.rows[r].pitch_hz - endPitch) > 30)
                continue;
            const double cer = characterErrorRate(sent.text, reading.rows[r].finalText);
            if (cer < bestCer) {
                bestCer = cer;
                best = static_cast<int>(r);
            }
        }
        if (best < 0) {
            ++missed;
            std::printf("%6.0f Hz %-10s %5.0f %+5.0f  missed\n", c.pitch_hz, stations[s].what,
                        c.wpm, c.snr_db);
            continue;
        }
        const SignalReport& row = reading.rows[static_cast<std::size_t>(best)];
        matched[static_cast<std::size_t>(best)] = true;
        cers.push_back(bestCer);
        const double pitchError = std::abs(row.pitch_hz - endPitch);
        const double speedError = std::abs(row.wpm - c.wpm) / c.wpm;
        worstPitch = std::max(worstPitch, pitchError);
        if (std::strcmp(stations[s].what, "hand-sent") != 0)
            worstSpeed = std::max(worstSpeed, speedError);
        // The live delay: when each character showed, after its last element ended.
        const std::vector<double> times = reading.watcher.shownAt(row.id, sent.text);
        for (std::size_t k = 0; k < sent.characterEnds_s.size() && k < times.size(); ++k)
            delays.push_back(times[k] - sent.characterEnds_s[k]);
        std::printf(
            "%6.0f Hz %-10s %5.0f %+5.0f %5.1f %%  %4.0f Hz %+5.1f Hz %5.1f %% %+5.0f  %.50s\n",
            c.pitch_hz, stations[s].what, c.wpm, c.snr_db, 100 * bestCer, row.pitch_hz,
            row.pitch_hz - endPitch, 100 * (row.wpm - c.wpm) / c.wpm, row.snr_db,
            oneLine(row.finalText).c_str());
    }
    int noiseRows = 0, otherRows = 0;
    for (std::size_t r = 0; r < reading.rows.size(); ++r) {
        if (matched[r])
            continue;
        // A row of no station: a second row of one (split), or only noise.
        bool nearStation = false;
        for (const Station& station : stations)
            nearStation = nearStation || std::abs(reading.rows[r].pitch_hz -
                                                  station.band.conditions.pitch_hz) < 40;
        (nearStation ? otherRows : noiseRows) += 1;
        std::printf("  extra row %4.0f Hz (%s): %.60s\n", reading.rows[r].pitch_hz,
                    nearStation ? "beside a station" : "no station",
                    oneLine(reading.rows[r].finalText).c_str());
    }
    std::printf("\nstations %zu, rows %zu\n", stations.size(), reading.rows.size());
    std::printf("median CER %.2f %% (worst %.2f %%)%s\n", 100 * median(cers),
                cers.empty() ? 0.0 : 100 * *std::max_element(cers.begin(), cers.end()),
                pair ? "" : "  aim: within 3 %");
    std::printf("missed stations %d\n", missed);
    std::printf("rows of no station %d, second rows of a station %d\n", noiseRows, otherRows);
    std::printf("worst pitch error %.1f Hz  aim: within 10 Hz\n", worstPitch);
    std::printf("worst speed error %.1f %% (machine-sent)  aim: within 10 %%\n", 100 * worstSpeed);
    std::printf("live delay after a letter ends: median %.2f s, 90th percentile %.2f s  aim: "
                "median 0.3 s\n",
                median(delays), [&] {
                    std::vector<double> d = delays;
                    std::sort(d.begin(), d.end());
                    return d.empty() ? 0.0 : d[d.size() * 9 / 10];
                }());
    return 0;
}

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int speed(std::uint32_t seed) {
    const Band band = makeBandOf(tenStations(seed), seed);
    const double sound_s = static_cast<double>(band.samples.size()) / kRate_hz;
    for (const std::size_t block : {std::size_t(22050), kLiveBlockSamples}) {
        ReceptionEngine engine(
            ReceptionEngine::Options{.keepAudio = false, .bandBlockSamples = block});
        engine.setScope(ReceptionScope::WholeBand);
        engine.start(DetectorKind::Filter);
        engine.setTables({englishTable(), nullptr});
        const double from = processorSeconds();
        for (std::size_t at = 0; at < band.samples.size(); at += 2048)
            engine.feed(std::span(band.samples)
                            .subspan(at, std::min<std::size_t>(2048, band.samples.size() - at)));
        engine.finish();
        const double used = processorSeconds() - from;
        std::printf("ten stations, %.0f s of sound, detector blocks of %zu samples: %.3f s of "
                    "processor time, %.0f times real time (aim: 200)\n",
                    sound_s, block, used, sound_s / used);
    }
    return 0;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

int hour(std::uint32_t seed) {
    // Five bands of two minutes or so, each with its stations elsewhere, made
    // first and read one after the other for an hour: what grows is the
    // engine's.
    std::vector<std::vector<std::uint8_t>> bands;
    for (std::uint32_t part = 0; part < 5; ++part) {
        std::vector<Station> stations = tenStations(seed + part);
        for (Station& station : stations) {
            station.band.conditions.pitch_hz += 37.0 * part;
            station.band.conditions.characters = 120;
        }
        bands.push_back(makeBandOf(stations, seed + part).samples);
    }
    ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Filter);
    engine.setTables({englishTable(), nullptr});
    double sound_s = 0;
    long first = 0;
    std::printf("minutes  signals  resident kB\n");
    for (std::size_t part = 0; sound_s < 3600; ++part) {
        const std::vector<std::uint8_t>& band = bands[part % bands.size()];
        for (std::size_t at = 0; at < band.size(); at += 2048)
            engine.feed(std::span(band).subspan(at, std::min<std::size_t>(2048, band.size() - at)));
        sound_s += static_cast<double>(band.size()) / kRate_hz;
        const long resident = residentKilobytes();
        if (part == bands.size())
            first = resident; // after every band was read once
        std::printf("%7.1f  %7zu  %11ld\n", sound_s / 60, engine.signalCount(), resident);
        std::fflush(stdout);
    }
    engine.finish();
    std::printf("resident memory from the %.0fth minute to the end: %+ld kB\n",
                static_cast<double>(bands.size() + 1) * 2, residentKilobytes() - first);
    return 0;
}

int write(const std::string& path, const std::vector<Station>& stations, std::uint32_t seed) {
    const Band band = makeBandOf(stations, seed);
    std::string error;
    if (!writeWavFile(path, band.samples, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    for (std::size_t s = 0; s < stations.size(); ++s)
        std::printf("%4.0f Hz %2.0f WPM from %4.1f s: %s\n", stations[s].band.conditions.pitch_hz,
                    stations[s].band.conditions.wpm, stations[s].band.start_s,
                    band.stations[s].text.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t seed = 1;
    bool pair = false;
    std::string mode, out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<std::uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--block" && i + 1 < argc)
            detectorBlock = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--pair")
            pair = true;
        else if (arg == "--speed" || arg == "--hour")
            mode = arg;
        else if (arg == "--write" && i + 1 < argc)
            out = argv[++i];
        else {
            std::fprintf(stderr, "usage: band_benchmark [--seed N] [--block N] [--pair | --speed | "
                                 "--hour] [--write OUT.wav]\n");
            return 2;
        }
    }
    const std::vector<Station> stations = pair ? pairStations(seed) : tenStations(seed);
    if (!out.empty())
        return write(out, stations, seed);
    if (mode == "--speed")
        return speed(seed);
    if (mode == "--hour")
        return hour(seed);
    return accuracy(stations, seed, pair);
}
