/*
 * Reads a WAV recording or stream and decodes the Morse signals in its band side by side. The
 * arguments become SkimSettings, the code tables are loaded and checked, and the sound then goes
 * buffer by buffer from the reader into a ReceptionEngine. With --follow, --json or --spots a
 * SkimPrinter watching the engine writes while the sound is fed; otherwise the engine is asked for
 * its reports after finish() and they are printed as rows.
 */
#include "cli/SkimCommand.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "cli/SkimPrinter.h"
#include "cli/TableSession.h"
#include "core/codetable/LoadedTable.h"
#include "core/conversion/MorseConversion.h"
#include "core/receive/ReceptionEngine.h"
#include "core/sound/WavCaptureReader.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace telvane {

const char SkimCommand::kUsage[] =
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

constexpr std::size_t kFileBlock = 22050;  // a recording read to its end: longer blocks
constexpr double kHighestDial_khz = 300e6; // 300 GHz

int usage(const QString& problem) {
    return usageError(problem, SkimCommand::kUsage);
}

// A spotter's name: letters, figures, "/", "-" and "#", as cluster nodes have.
bool nodeName(const QString& name) {
    // The limit bounds how far a name can push the spot line: "DX de ", 15 characters and the
    // colon take 22 columns, against 16 for TELVANE-#.
    if (name.isEmpty() || name.size() > 15)
        return false;
    for (const QChar c : name)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('/') ||
              c == QLatin1Char('-') || c == QLatin1Char('#')))
            return false;
    return true;
}

// The settings of the command line; the exit code of a usage error after it
// is printed, or nothing.
std::optional<int> parse(const Arguments& args, SkimSettings& settings) {
    // One pass from left to right: a repeated option keeps its last value, and the first word that
    // is no option is the input.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args[i + 1] : QString();
        if (arg == QLatin1String("--table") || arg == QLatin1String("--switch")) {
            if (!hasValue)
                return usage(arg + QStringLiteral(" needs a file"));
            (arg == QLatin1String("--table") ? settings.table : settings.switchTable) = value;
            // The value is used up here; without this step it would be read again as an option or
            // as the input.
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
            // Written as !(khz >= 0) so that NaN, for which the comparison is false, is refused
            // too; infinity fails the upper bound.
            if (!hasValue || !ok || !(khz >= 0) || khz > kHighestDial_khz)
                return usage(QStringLiteral("--dial takes the dial frequency in kHz"));
            settings.dial_khz = khz;
            ++i;
        } else if (arg == QLatin1String("--node")) {
            if (!hasValue || !nodeName(value))
                return usage(QStringLiteral("--node takes a name of letters, figures, /, - and # "
                                            "(at most 15)"));
            settings.node = value.toUpper();
            ++i;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // A lone "-" does not come here: it stands for standard input and goes on to the input
            // branch.
            return usage(QStringLiteral("unknown option %1").arg(arg));
        } else if (settings.input.isEmpty()) {
            settings.input = arg;
        } else {
            return usage(QStringLiteral("skim takes one WAV file"));
        }
    }
    if (settings.input.isEmpty())
        return usage(QStringLiteral("skim takes one WAV file"));
    // Checked after the loop, so --spots may stand before or after the options that need it. The
    // test looks for values that differ from the defaults, since the settings do not record which
    // options were given.
    if ((settings.dial_khz > 0 || settings.node != QLatin1String("TELVANE-#")) && !settings.spots)
        return usage(QStringLiteral("--dial and --node go with --spots"));
    return std::nullopt;
}

// The table and the switch table, read whole once, or an exit code after the
// error line.
int loadTables(const SkimSettings& settings, std::shared_ptr<LoadedTable>& table,
               std::shared_ptr<LoadedTable>& switchTable) {
    // table is set even when loading fails, so the caller has to go by the exit code. switchTable
    // stays null without --switch, and run() hands it to the engine that way.
    table = std::make_shared<LoadedTable>();
    if (!table->load(nativePath(settings.table)))
        return fail(QStringLiteral("cannot open table %1: %2")
                        .arg(settings.table, tableProblem(table->failure(), table->error())));
    // Its start and end signs and a code at least: a file too short for them
    // is no table to read with.
    if (table->signs().size() < 3)
        return fail(QStringLiteral("cannot open table %1: too short to hold the start and end "
                                   "signs and a code")
                        .arg(settings.table));
    if (settings.switchTable.isEmpty())
        return kExitSuccess;
    switchTable = std::make_shared<LoadedTable>();
    if (!switchTable->load(nativePath(settings.switchTable)))
        return fail(QStringLiteral("cannot open switch table %1: %2")
                        .arg(settings.switchTable,
                             tableProblem(switchTable->failure(), switchTable->error())));
    const SwitchTable switching = switchTableOf(*switchTable);
    if (!switching.canSwitch())
        return fail(QStringLiteral("switch table %1 has no start and end signs to switch on")
                        .arg(settings.switchTable));
    const LoadedTable& selected = *table;
    const TableLookup lookup = [&selected](const std::string& key, std::int32_t direction) {
        return selected.find(key, direction);
    };
    // A switch sign that is also a code of the main table could mean the switch or a character, so
    // such a pair is refused before any sound is read.
    if (!signClashes(lookup, switching).empty())
        return fail(
            QStringLiteral("cannot switch from %1 to %2: the switch signs are codes of %1 too")
                .arg(settings.table, settings.switchTable));
    return kExitSuccess;
}

// One line a signal, from the lowest pitch up.
void printRows(const ReceptionEngine& engine) {
    std::vector<SignalReport> rows;
    for (std::size_t i = 0; i < engine.signalCount(); ++i)
        rows.push_back(engine.report(i));
    // Stable, so that signals of equal pitch keep the order of their index in the engine.
    std::stable_sort(rows.begin(), rows.end(), [](const SignalReport& a, const SignalReport& b) {
        return a.pitch_hz < b.pitch_hz;
    });
    // Pending text is shown along with the final text, since no more sound can settle it after
    // finish().
    for (const SignalReport& row : rows)
        std::printf("%4.0f Hz %3.0f WPM  %s\n", row.pitch_hz, row.wpm,
                    utf8(trimmed(row.finalText + row.pending)).c_str());
}

} // namespace

int SkimCommand::run(const Arguments& args, CommandContext&) {
    SkimSettings settings;
    if (const auto usageCode = parse(args, settings))
        return *usageCode;
    if (settings.table.isEmpty())
        settings.table = shippedTable("ENGLISH.CWD");
    std::shared_ptr<LoadedTable> table, switchTable;
    if (const int code = loadTables(settings, table, switchTable); code != kExitSuccess)
        return code;

    QString problem;
    // Opened only after the tables have passed, so a wrong table is reported without touching the
    // input.
    const int fd = openFileOrStandardInput(settings.input, problem);
    if (fd < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(settings.input, problem));
    const InputCloser closer(fd);
    FdByteSource source(fd);
    WavCaptureReader reader(source);
    if (!reader.readHeader())
        return fail(
            QStringLiteral("%1: %2").arg(settings.input, QString::fromStdString(reader.error())));

    // The sound is not kept: a stream may go on for hours. Text shown while it
    // comes is read in the live blocks; a recording read to its end in longer
    // ones, which is faster.
    const bool live = settings.follow || settings.json || settings.spots;
    ReceptionEngine engine(ReceptionEngine::Options{
        .keepAudio = false, .bandBlockSamples = live ? kLiveBlockSamples : kFileBlock});
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Filter);
    engine.setTables({table, switchTable});
    // The printer keeps a reference to settings and the engine a pointer to the printer, so both
    // must stay alive until finish() has returned. The clock is read before the first buffer: a
    // spot's time is this moment plus its place in the sound.
    SkimPrinter printer(settings, std::time(nullptr));
    engine.addWatcher(&printer);
    std::vector<std::uint8_t> buffer;
    // || binds tighter than ?:, so either of --follow and --json selects nextArrived(). The loop
    // ends the same way at the end of the sound and on a read error; the two are told apart below.
    while (settings.follow || settings.json ? reader.nextArrived(buffer)
                                            : reader.nextBuffer(buffer)) {
        engine.feed(buffer);
        // The printer writes during feed(), so a lost output shows here. Without this check a
        // stream of hours would be read on for nothing.
        if (outputFailed())
            return kExitFailure;
    }
    // Comes before the rows and the next output check: the printer holds back an unfinished word
    // and lets it go when called with the engine no longer running.
    engine.finish();
    if (outputFailed())
        return kExitFailure;
    // Told on standard error, clear of the rows and JSON lines, and without changing the exit
    // code: a recording that breaks off still counts as read. An error goes before truncation, so
    // at most one of the two lines appears.
    if (!reader.error().empty())
        std::fprintf(stderr, "telvane-cli: %s: %s; read what was there\n",
                     settings.input.toUtf8().constData(), reader.error().c_str());
    else if (reader.truncated())
        std::fprintf(stderr, "telvane-cli: %s is truncated: read what is there\n",
                     settings.input.toUtf8().constData());
    if (!settings.follow && !settings.json && !settings.spots)
        printRows(engine);
    // Asked once more because the rows were written after the last check.
    return outputFailed() ? kExitFailure : kExitSuccess;
}

} // namespace telvane
