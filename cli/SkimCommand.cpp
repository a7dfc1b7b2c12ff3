#include "cli/SkimCommand.h"

#include "core/codetable/LoadedTable.h"
#include "core/conversion/MorseConversion.h"
#include "core/receive/ReceptionEngine.h"
#include "core/sound/WavCaptureReader.h"
#include "platform/cp932/Cp932Codec.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace telvane {

const char kSkimUsage[] =
    "  skim [--table FILE] [--switch FILE] [--follow] [--json]\n"
    "       [--spots [--dial KHZ] [--node NAME]] IN.wav|-\n"
    "                                   read every CW signal between 150 and 3000 Hz at\n"
    "                                   once (\"-\": standard input), with the filter\n"
    "                                   detector; the table is ENGLISH.CWD unless given.\n"
    "                                   At the end one line a signal: pitch, WPM, text.\n"
    "                                   --follow: each signal's text as it becomes final,\n"
    "                                   each line led by its pitch. --json: a line\n"
    "                                   "
    "{\"t\",\"id\",\"pitch\",\"wpm\",\"snr\",\"final\",\"pending\"}\n"
    "                                   whenever a signal's text changes (its \"final\"\n"
    "                                   parts give its text). --spots: a DX-cluster spot\n"
    "                                   line for each call sign heard twice in a row,\n"
    "                                   \"DX de TELVANE-#: 7010.8  JA1ABC  CW  12 dB  25 WPM CQ\n"
    "                                   1234Z\": the dial (--dial, kHz, upper sideband)\n"
    "                                   plus the pitch, SNR over 2500 Hz, CQ or DX, the\n"
    "                                   time (UTC) it was heard; --node names the spotter\n"
    "                                   (TELVANE-#)\n";

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kFileBlock = 22050; // a recording read to its end: longer blocks
constexpr double kRate_hz = ReceptionEngine::kSampleRate_hz;
constexpr double kHighestDial_khz = 300e6; // 300 GHz

int usage(const QString& problem) {
    std::fprintf(stderr, "telvane-cli: %s\n%s", problem.toUtf8().constData(), kSkimUsage);
    return kExitUsage;
}

int fail(const QString& problem) {
    std::fprintf(stderr, "telvane-cli: %s\n", problem.toUtf8().constData());
    return kExitFailure;
}

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string utf8(const std::string& cp932) {
    return fromCp932(cp932).toStdString();
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A spotter's name: letters, figures, "/", "-" and "#", as cluster nodes have.
bool nodeName(const QString& name) {
    if (name.isEmpty() || name.size() > 15)
        return false;
    for (const QChar c : name)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('/') ||
              c == QLatin1Char('-') || c == QLatin1Char('#')))
            return false;
    return true;
}

// The recording: a file, or standard input for "-". A directory or a device
// is refused (a device may never end).
int openRecording(const QString& name, QString& problem) {
    if (name == QLatin1String("-"))
        return STDIN_FILENO;
    const int fd = ::open(nativePath(name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        problem = S_ISDIR(info.st_mode) ? QStringLiteral("a directory")
                                        : QStringLiteral("not a regular file or a stream");
        ::close(fd);
        return -1;
    }
    return fd;
}

QString tableProblem(const LoadedTable& table) {
    switch (table.failure()) {
    case TableFailure::Missing:
        return QStringLiteral("no such file");
    case TableFailure::InUse:
        return QStringLiteral("the table is in use by another program");
    default:
        return table.error().empty() ? QStringLiteral("not a readable code table")
                                     : QString::fromStdString(table.error());
    }
}

struct Settings {
    QString table, switchTable, input, node = QStringLiteral("TELVANE-#");
    bool follow = false, json = false, spots = false;
    double dial_khz = 0;
};

// Standard output, line by line: a failed write (a full disk, a reader gone)
// ends the command with its reason, once.
bool outputFailed() {
    static int failure = 0;
    if (failure == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        failure = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "telvane-cli: cannot write standard output: %s\n",
                     std::strerror(failure));
    }
    return failure != 0;
}

// What the command prints while the band is read.
class Printer : public ReceptionWatcher {
public:
    Printer(const Settings& settings, std::time_t started)
        : settings_(settings), started_(started) {}

    void receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) override {
        const auto index = engine.indexOf(change.signal);
        if (!index)
            return;
        const SignalReport report = engine.report(*index);
        const double seconds = static_cast<double>(engine.samplesHeard()) / kRate_hz;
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
            const std::size_t end = engine.running() ? words.rfind(' ') : words.size();
            if (end != std::string::npos && end > 0) {
                const std::string line = trimmed(words.substr(0, end));
                words.erase(0, end);
                if (!line.empty())
                    std::printf("%4.0f Hz  %s\n", report.pitch_hz, utf8(line).c_str());
            }
        }
    }

    void spotFound(const ReceptionEngine&, const Spot& spot) override {
        if (!settings_.spots)
            return;
        // The column layout of a cluster's spot: the frequency ends in column
        // 24, the call begins in 27, the comment in 40, the time in 71.
        std::string line = "DX de " + settings_.node.toStdString() + ":";
        char frequency[32];
        std::snprintf(frequency, sizeof frequency, "%.1f",
                      settings_.dial_khz + spot.pitch_hz / 1000);
        line.append(std::max<std::size_t>(
                        1, 24 - std::min<std::size_t>(24, line.size() + std::strlen(frequency))),
                    ' ');
        line += frequency;
        line += "  ";
        line += spot.call;
        line.append(std::max<std::size_t>(1, 13 - std::min<std::size_t>(13, spot.call.size())),
                    ' ');
        char comment[64];
        std::snprintf(comment, sizeof comment, "CW %3.0f dB %3.0f WPM %s",
                      std::clamp(spot.snr_db, -99.0, 99.0), std::clamp(spot.wpm, 0.0, 999.0),
                      spot.cq ? "CQ" : "DX");
        line += comment;
        line.append(std::max<std::size_t>(1, 31 - std::min<std::size_t>(31, std::strlen(comment))),
                    ' ');
        const std::time_t when =
            started_ + static_cast<std::time_t>(static_cast<double>(spot.sample) / kRate_hz);
        std::tm utc{};
        gmtime_r(&when, &utc);
        char time[8];
        std::snprintf(time, sizeof time, "%02d%02dZ", utc.tm_hour, utc.tm_min);
        line += time;
        std::printf("%s\n", line.c_str());
    }

private:
    const Settings& settings_;
    std::time_t started_;
    std::map<int, std::string> words_; // final text of each signal not printed yet
};

} // namespace

int runSkimCommand(const QStringList& args) {
    Settings settings;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args[i + 1] : QString();
        if (arg == QLatin1String("--table") || arg == QLatin1String("--switch")) {
            if (!hasValue)
                return usage(arg + QStringLiteral(" needs a file"));
            (arg == QLatin1String("--table") ? settings.table : settings.switchTable) = value;
            ++i;
        } else if (arg == QLatin1String("--follow")) {
            settings.follow = true;
        } else if (arg == QLatin1String("--json")) {
            settings.json = true;
        } else if (arg == QLatin1String("--spots")) {
            settings.spots = true;
        } else if (arg == QLatin1String("--dial")) {
            bool ok = false;
            const double khz = value.toDouble(&ok);
            if (!hasValue || !ok || !(khz >= 0) || khz > kHighestDial_khz)
                return usage(QStringLiteral("--dial takes the dial frequency in kHz"));
            settings.dial_khz = khz;
            ++i;
        } else if (arg == QLatin1String("--node")) {
            if (!hasValue || !nodeName(value))
                return usage(QStringLiteral("--node takes a name of letters, figures, /, - and "
                                            "# (at most 15)"));
            settings.node = value.toUpper();
            ++i;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return usage(QStringLiteral("unknown option %1").arg(arg));
        } else if (settings.input.isEmpty()) {
            settings.input = arg;
        } else {
            return usage(QStringLiteral("skim takes one WAV file"));
        }
    }
    if (settings.input.isEmpty())
        return usage(QStringLiteral("skim takes one WAV file"));
    if ((settings.dial_khz > 0 || settings.node != QLatin1String("TELVANE-#")) && !settings.spots)
        return usage(QStringLiteral("--dial and --node go with --spots"));
    const QString tables = QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" TELVANE_DATA_FROM_BIN "/tables/");
    if (settings.table.isEmpty())
        settings.table = tables + QStringLiteral("ENGLISH.CWD");

    // The tables, read whole once.
    auto table = std::make_shared<LoadedTable>();
    if (!table->load(nativePath(settings.table)))
        return fail(
            QStringLiteral("cannot open table %1: %2").arg(settings.table, tableProblem(*table)));
    // Its start and end signs and a code at least: a file too short for them
    // is no table to read with.
    if (table->signs().size() < 3)
        return fail(QStringLiteral("cannot open table %1: too short to hold the start and end "
                                   "signs and a code")
                        .arg(settings.table));
    std::shared_ptr<LoadedTable> switchTable;
    if (!settings.switchTable.isEmpty()) {
        switchTable = std::make_shared<LoadedTable>();
        if (!switchTable->load(nativePath(settings.switchTable)))
            return fail(QStringLiteral("cannot open switch table %1: %2")
                            .arg(settings.switchTable, tableProblem(*switchTable)));
        const SwitchTable switching = switchTableOf(*switchTable);
        if (!switching.canSwitch())
            return fail(QStringLiteral("switch table %1 has no start and end signs to switch on")
                            .arg(settings.switchTable));
        const LoadedTable& selected = *table;
        const TableLookup lookup = [&selected](const std::string& key, std::int32_t direction) {
            return selected.find(key, direction);
        };
        if (!signClashes(lookup, switching).empty())
            return fail(QStringLiteral("cannot switch from %1 to %2: the switch signs are codes "
                                       "of %1 too")
                            .arg(settings.table, settings.switchTable));
    }

    QString problem;
    const int fd = openRecording(settings.input, problem);
    if (fd < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(settings.input, problem));
    struct Closer {
        int fd;
        ~Closer() {
            if (fd != STDIN_FILENO)
                ::close(fd);
        }
    } closer{fd};
    FdByteSource source(fd);
    WavCaptureReader reader(source);
    if (!reader.readHeader())
        return fail(
            QStringLiteral("%1: %2").arg(settings.input, QString::fromStdString(reader.error())));

    // The sound is not kept: a stream may go on for hours. Text shown while
    // it comes is read in the live blocks; a recording read to its end in
    // longer ones, which is faster.
    const bool live = settings.follow || settings.json || settings.spots;
    ReceptionEngine engine(ReceptionEngine::Options{
        .keepAudio = false, .bandBlockSamples = live ? kLiveBlockSamples : kFileBlock});
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Filter);
    engine.setTables({table, switchTable});
    Printer printer(settings, std::time(nullptr));
    engine.addWatcher(&printer);
    std::vector<std::uint8_t> buffer;
    while (settings.follow || settings.json ? reader.nextArrived(buffer)
                                            : reader.nextBuffer(buffer)) {
        engine.feed(buffer);
        if (outputFailed())
            return kExitFailure;
    }
    engine.finish();
    if (outputFailed())
        return kExitFailure;
    if (!reader.error().empty())
        std::fprintf(stderr, "telvane-cli: %s: %s; read what was there\n",
                     settings.input.toUtf8().constData(), reader.error().c_str());
    else if (reader.truncated())
        std::fprintf(stderr, "telvane-cli: %s is truncated: read what is there\n",
                     settings.input.toUtf8().constData());
    if (!settings.follow && !settings.json && !settings.spots) {
        // One line a signal, from the lowest pitch up.
        std::vector<SignalReport> rows;
        for (std::size_t i = 0; i < engine.signalCount(); ++i)
            rows.push_back(engine.report(i));
        std::stable_sort(
            rows.begin(), rows.end(),
            [](const SignalReport& a, const SignalReport& b) { return a.pitch_hz < b.pitch_hz; });
        for (const SignalReport& row : rows)
            std::printf("%4.0f Hz %3.0f WPM  %s\n", row.pitch_hz, row.wpm,
                        utf8(trimmed(row.finalText + row.pending)).c_str());
    }
    return outputFailed() ? kExitFailure : 0;
}

} // namespace telvane
