/*
 * Holds the usage text of the table commands and turns their arguments into one TableOptions. The
 * caller's TableOptionSet decides which words count as options; the rest are kept in order as
 * text. Values are checked one by one as they are read, and the rules that tie options together
 * are checked after the loop. A problem prints the usage and returns its exit code, with the
 * options perhaps partly filled.
 */
#include "cli/TableOptions.h"

#include "cli/Output.h"

namespace telvane {

// The pitch range and the pairings of options told here are enforced in parseTableOptions(), so
// the two have to change together.
const char kTableCommandsUsage[] =
    "usage: telvane-cli [--ascii] COMMAND ...\n"
    "       telvane-cli --version | --help\n"
    "  encode --table FILE TEXT...      text to Morse\n"
    "  decode --table FILE MORSE...     Morse to text\n"
    "  dump FILE                        signs and entries of a table\n"
    "  make-table SOURCE OUT.CWD        build a table from its text source\n"
    "  play --table FILE [--level N] [--framing] TEXT...\n"
    "                                   sound the Morse of TEXT through the sound card\n"
    "  render --table FILE [--level N] [--framing] -o OUT.wav TEXT...\n"
    "                                   write what play would sound as a WAV file\n"
    "  receive --table FILE [--detector squelch|filter] [--squelch N] [--pitch HZ]\n"
    "          [--follow [--json]] IN.wav|-\n"
    "                                   read Morse from a recording (\"-\": standard input):\n"
    "                                   symbols, then text; the filter detector finds tone,\n"
    "                                   level and speed itself, or reads the tone within\n"
    "                                   25 Hz of --pitch HZ (150 to 3000). --follow writes\n"
    "                                   the text as it grows: with the filter detector a live\n"
    "                                   caption on a terminal, the final text word by word\n"
    "                                   into a pipe; with the squelch the text so far every\n"
    "                                   two seconds.\n"
    "                                   --json: {\"t\",\"final\",\"pending\"} lines\n"
    "  encode, decode, play, render and receive take --switch FILE: a second table that\n"
    "  the text goes over to on its start sign and back from on its end sign (JAPANESE:\n"
    "  ホレ and ラタ), for a Japanese contact in Latin and Wabun\n"
    "Without TEXT or MORSE, encode, decode, play and render read it from standard\n"
    "input, or with --file FILE from FILE, a line at a time: a line of output for\n"
    "each line read (render writes one WAV file of all lines).\n";

int tableUsageError(const QString& problem) {
    return usageError(problem, kTableCommandsUsage);
}

namespace {

int usage(const char* problem) {
    return tableUsageError(QString::fromUtf8(problem));
}

} // namespace

std::optional<int> parseTableOptions(const Arguments& args, TableOptionSet set,
                                     TableOptions& options) {
    // Text sets none of the three, which leaves it --table, --switch and --file. SoundFile sets
    // both plays and writesFile, so render takes all that play does and -o besides.
    const bool plays = set == TableOptionSet::Sound || set == TableOptionSet::SoundFile;
    const bool receives = set == TableOptionSet::Reception;
    const bool writesFile = set == TableOptionSet::SoundFile;
    // A word that is no option of the command is a word of its text.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--table")) {
            if (!hasValue)
                return usage("--table needs a file");
            // ++i takes the value along, so the loop does not meet it again as a word; arg still
            // refers to the option.
            options.table = args[++i];
        } else if (arg == QLatin1String("--switch")) {
            if (!hasValue)
                return usage("--switch needs a file");
            options.switchTable = args[++i];
        } else if (plays && arg == QLatin1String("--level")) {
            bool ok = false;
            // With no value left ok stays false, so "--level" at the end of the line and "--level
            // x" fail in the same test as "--level 11".
            options.level = hasValue ? args[++i].toInt(&ok) : 0;
            if (!ok || options.level < 1 || options.level > 10)
                return usage("--level takes 1 to 10");
        } else if (receives && arg == QLatin1String("--follow")) {
            options.follow = true;
        } else if (receives && arg == QLatin1String("--json")) {
            options.json = true;
        } else if (receives && arg == QLatin1String("--squelch")) {
            bool ok = false;
            options.squelch = hasValue ? args[++i].toInt(&ok) : -1;
            if (!ok || options.squelch < 0 || options.squelch > 128)
                return usage("--squelch takes 0 to 128");
        } else if (receives && arg == QLatin1String("--pitch")) {
            bool ok = false;
            const double pitch = hasValue ? args[++i].toDouble(&ok) : 0;
            // Written as a negated range so that NaN, which compares false with both ends, is
            // refused too.
            if (!ok || !(pitch >= 150 && pitch <= 3000))
                return usage("--pitch takes 150 to 3000 (Hz)");
            options.pitch_hz = pitch;
        } else if (receives && arg == QLatin1String("--detector")) {
            // A missing value becomes an empty string, which matches neither name and ends in the
            // same error.
            const QString kind = hasValue ? args[++i] : QString();
            if (kind == QLatin1String("squelch"))
                options.detector = DetectorKind::Squelch;
            else if (kind == QLatin1String("filter"))
                options.detector = DetectorKind::Filter;
            else
                return usage("--detector takes squelch or filter");
        } else if (plays && arg == QLatin1String("--framing")) {
            options.framing = true;
        } else if (!receives && arg == QLatin1String("--file")) {
            if (!hasValue)
                return usage("--file needs a file");
            options.file = args[++i];
        } else if (writesFile && arg == QLatin1String("-o")) {
            if (!hasValue)
                return usage("-o needs a file");
            options.output = args[++i];
        } else {
            // An option that belongs to another command ends up here too: "encode --level 5"
            // yields the words "--level" and "5" as text.
            options.words.append(arg);
        }
    }
    if (options.table.isEmpty())
        return usage("--table FILE is required");
    // Tested after the loop so that the order of options does not matter: "--pitch 700 --detector
    // filter" passes, while --pitch alone fails because the detector is the squelch unless named.
    if (options.pitch_hz && options.detector != DetectorKind::Filter)
        return usage("--pitch needs --detector filter");
    if (options.json && !options.follow)
        return usage("--json goes with --follow");
    if (writesFile && options.output.isEmpty())
        return usage("render needs -o OUT.wav");
    // The text has one source at most. With neither given parsing still succeeds, and the text is
    // left to come from standard input, as the usage tells for encode, decode, play and render.
    if (!options.file.isEmpty() && !options.words.isEmpty())
        return usage("--file and a text on the command line exclude each other");
    return std::nullopt;
}

} // namespace telvane
