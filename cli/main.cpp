// telvane-cli: the code table and conversion routines for scripts and checks.
// Texts are UTF-8 on the command line and in the output; a dot prints as "･"
// ("." with --ascii) and both are read as the dot.

#include "cli/FollowWriter.h"
#include "cli/KeydCommand.h"
#include "cli/PracticeCommand.h"
#include "cli/SkimCommand.h"
#include "core/codetable/CodeTable.h"
#include "core/codetable/CodeTableFile.h"
#include "core/codetable/LoadedTable.h"
#include "core/codetable/TableSource.h"
#include "core/conversion/MorseConversion.h"
#include "core/playback/MorseRender.h"
#include "core/receive/FilterDetector.h"
#include "core/receive/KeyingDetector.h"
#include "core/receive/LiveText.h"
#include "core/receive/ReceptionEngine.h"
#include "core/seams/Messages.h"
#include "core/sound/CaptureConverter.h"
#include "core/sound/WavCaptureReader.h"
#include "core/sound/WavFile.h"
#include "platform/audio/QtToneOutput.h"
#include "platform/cp932/Cp932Codec.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

using namespace telvane;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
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

struct Options {
    bool ascii = false;
    QString table;
    QString switchTable; // empty: none
    QStringList words;
    int level = 5;
    int squelch = 0;
    DetectorKind detector = DetectorKind::Squelch;
    std::optional<double> pitch_hz; // the filter detector's tone, locked
    bool framing = false;
    bool follow = false;
    bool json = false;
    QString output;
    QString file;
};

int usage(const char* problem) {
    std::fprintf(stderr, "telvane-cli: %s\n%s", problem, kUsage);
    return kExitUsage;
}

int fail(const QString& line) {
    std::fprintf(stderr, "telvane-cli: %s\n", line.toUtf8().constData());
    return kExitFailure;
}

void print(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
}

// The lines of a text stream, as they come; a line's end (LF or CR LF) is not
// part of it. A line is converted whole, at some tens of bytes of memory for
// each of its bytes, so a line longer than kMaxLineBytes is refused as it
// comes (tooLong() then says so) instead of filling the memory.
class LineReader {
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;

    explicit LineReader(std::FILE* stream) : stream_(stream) {}

    bool next(QString& line) {
        buffer_.clear();
        int c = 0;
        while ((c = getc_unlocked(stream_)) != EOF && c != '\n') {
            if (buffer_.size() == kMaxLineBytes) {
                tooLong_ = true;
                return false;
            }
            buffer_ += static_cast<char>(c);
        }
        if (c == EOF && buffer_.empty())
            return false;
        ++number_;
        if (!buffer_.empty() && buffer_.back() == '\r')
            buffer_.pop_back();
        line = QString::fromUtf8(buffer_.data(), qsizetype(buffer_.size()));
        return true;
    }
    // The reading stopped at a line longer than kMaxLineBytes: line number() + 1.
    bool tooLong() const { return tooLong_; }
    std::size_t number() const { return number_; }

private:
    std::FILE* stream_;
    std::string buffer_;
    std::size_t number_ = 0;
    bool tooLong_ = false;
};

// Standard output, written line by line: a write that fails (a full disk, a
// closed descriptor) is an error of the command, named once, and ends it.
bool outputFailed(bool flush = true) {
    static int failure = 0;
    if (failure == 0 && ((flush && std::fflush(stdout) != 0) || std::ferror(stdout))) {
        failure = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "telvane-cli: cannot write standard output: %s\n",
                     std::strerror(failure));
    }
    return failure != 0;
}

QString showSymbols(const std::string& cp932, bool ascii) {
    QString text = fromCp932(cp932);
    if (ascii)
        text.replace(QStringLiteral("･"), QStringLiteral("."));
    return text;
}

// A Morse text holds only spaces, dashes and dots, which go to UTF-8 byte by
// byte; a long text is printed without a round through QString.
void printSymbols(const std::string& cp932, bool ascii) {
    std::string utf8;
    utf8.reserve(cp932.size() * 3 + 1);
    for (char c : cp932) {
        if (c == kDot)
            utf8 += ascii ? "." : "･";
        else if (c == ' ' || c == kDash)
            utf8 += c;
        else
            return print(showSymbols(cp932, ascii));
    }
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The commands that work on a code table. Every message the table routines
// would show in a box is kept as the last message, for the command's error line.
class TableCommands {
public:
    TableCommands() {
        setMessageHandler([this](std::string_view text, std::string_view, MessageIcon) {
            lastMessage_.assign(text);
        });
    }
    ~TableCommands() { setMessageHandler(nullptr); }
    TableCommands(const TableCommands&) = delete;
    TableCommands& operator=(const TableCommands&) = delete;

    bool openNamedTable(const QString& path) {
        if (table_.isOpen())
            table_.close();
        return !table_.open(nativePath(path));
    }

    QString failureReason(TableFailure failure, const std::string& message) {
        const QString text = QString::fromStdString(message);
        if (failure == TableFailure::InUse)
            return QStringLiteral("the table is in use by another program (%1)").arg(text);
        return text;
    }

    int tableError(const QString& path) {
        return fail(QStringLiteral("cannot open table %1: %2")
                        .arg(path, failureReason(table_.openFailure(), lastMessage_))
                        .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    int tooShort(const QString& path) {
        return fail(QStringLiteral("%1 is too short to hold the start and end signs").arg(path));
    }

    // Reads the switch table of a command, before its table is opened (a table
    // named twice is then not in use by this program). None without --switch
    // or when it names the command's table; false after the error is printed.
    bool loadSwitchTable(const Options& options, int& exitCode) {
        switching_ = nullptr;
        if (options.switchTable.isEmpty())
            return true;
        struct stat tableInfo {};
        struct stat switchInfo {};
        if (::stat(nativePath(options.table).c_str(), &tableInfo) == 0 &&
            ::stat(nativePath(options.switchTable).c_str(), &switchInfo) == 0 &&
            tableInfo.st_dev == switchInfo.st_dev && tableInfo.st_ino == switchInfo.st_ino)
            return true;
        if (!switchLoaded_.load(nativePath(options.switchTable))) {
            exitCode = fail(QStringLiteral("cannot open switch table %1: %2")
                                .arg(options.switchTable, failureReason(switchLoaded_.failure(),
                                                                        switchLoaded_.error())));
            return false;
        }
        switchTable_ = switchTableOf(switchLoaded_);
        if (!switchTable_.canSwitch()) {
            exitCode =
                fail(QStringLiteral("switch table %1 has no start and end signs to switch on")
                         .arg(options.switchTable));
            return false;
        }
        switching_ = &switchTable_;
        return true;
    }

    // Opens the table of a command (and reads its switch table); false after
    // the error is printed.
    bool openCommandTable(const Options& options, int& exitCode) {
        if (!loadSwitchTable(options, exitCode) || !openCommandTable(options.table, exitCode))
            return false;
        // A sign of the switch table that is also a character's code in the
        // table would turn that character into a switch: the pair cannot be
        // told apart, in either direction.
        if (switching_) {
            QStringList clashes;
            for (const SignClash& clash : signClashes(tableLookup(table_), *switching_))
                clashes.append(QStringLiteral("%1 (%2)").arg(fromCp932(clash.character),
                                                             showSymbols(clash.sign, options.ascii)));
            if (!clashes.isEmpty()) {
                exitCode = fail(QStringLiteral("cannot switch from %1 to %2: the switch signs are "
                                               "codes of %1 too: %3")
                                    .arg(options.table, options.switchTable, clashes.join(", ")));
                return false;
            }
        }
        return true;
    }

    // Opens the table of a command; false after the error is printed.
    bool openCommandTable(const QString& path, int& exitCode) {
        if (!openNamedTable(path)) {
            exitCode = tableError(path);
            return false;
        }
        if (table_.entryCount() < 2) {
            exitCode = tooShort(path);
            return false;
        }
        return true;
    }

    // Names the first few items that a conversion left out, on one line. Each
    // item is named once in a run, so a text read line by line names an item
    // on the line where it is first left out.
    void warnLeftOut(const char* what, const std::vector<QString>& found) {
        std::vector<QString> items;
        for (const QString& item : found)
            if (named_.insert(item).second)
                items.push_back(item);
        if (items.empty())
            return;
        constexpr std::size_t kNamed = 5;
        constexpr qsizetype kItemLength = 24; // a runaway code is named by its start
        QStringList named;
        for (std::size_t i = 0; i < items.size() && i < kNamed; ++i)
            named.append(items[i].size() > kItemLength ? QStringLiteral("%1… (%2 characters)")
                                                             .arg(items[i].left(kItemLength))
                                                             .arg(items[i].size())
                                                       : items[i]);
        QString line = QStringLiteral("warning: %1: %2").arg(QLatin1String(what), named.join(", "));
        if (items.size() > kNamed)
            line += QStringLiteral(" (and %1 more)").arg(items.size() - kNamed);
        std::fprintf(stderr, "telvane-cli: %s\n", line.toUtf8().constData());
    }

    // The open table's lookup (or another), noting each key that finds nothing.
    TableLookup notingLookup(std::vector<std::string>& missing, TableLookup of = {}) {
        return [&missing, lookup = of ? std::move(of) : tableLookup(table_)](
                   const std::string& key, std::int32_t direction) {
            std::string result = lookup(key, direction);
            if (result.empty() && std::find(missing.begin(), missing.end(), key) == missing.end())
                missing.push_back(key);
            return result;
        };
    }

    // Text to Morse with a warning line for the characters sent as nothing:
    // those neither the table nor its operator's forms hold, and those code page
    // 932 cannot hold. A character sent in its parts (ガ as カ ゛) is not named.
    std::string encodeWords(const QString& text) {
        std::vector<qsizetype> starts;
        const Cp932Chars chars = toCp932TextChars(text, &starts);
        std::vector<QString> named;
        const std::string morse = textToMorse(
            chars, tableLookup(table_), switching_, [&](std::size_t first, std::size_t count) {
                named.push_back(text.mid(starts[first], starts[first + count] - starts[first]));
            });
        warnLeftOut("the table has no code for", named);
        return morse;
    }

    // Calls convert with each text of the command: the words, or else each line
    // of the file or of standard input. False after an error is printed.
    template <typename Convert>
    bool forEachText(const Options& options, Convert convert, int& exitCode) {
        if (!options.words.isEmpty()) {
            convert(options.words.join(QLatin1Char(' ')));
            return true;
        }
        std::FILE* stream = stdin;
        if (!options.file.isEmpty()) {
            QString problem;
            const int fd = openRecording(options.file, problem);
            if (fd >= 0 && fd != STDIN_FILENO)
                stream = ::fdopen(fd, "r");
            if (fd < 0 || stream == nullptr) {
                if (problem.isEmpty())
                    problem = QString::fromLocal8Bit(std::strerror(errno));
                exitCode = fail(QStringLiteral("cannot read %1: %2").arg(options.file, problem));
                return false;
            }
        }
        LineReader lines(stream);
        QString line;
        errno = 0;
        while (lines.next(line)) {
            convert(line);
            if (outputFailed())
                break;
        }
        const bool failed = std::ferror(stream) != 0;
        const int readError = errno;
        if (stream != stdin)
            std::fclose(stream);
        const QString source =
            options.file.isEmpty() ? QStringLiteral("standard input") : options.file;
        if (lines.tooLong()) {
            exitCode = fail(QStringLiteral("%1: line %2 is longer than %3 bytes, the most a line "
                                           "may be; break the text into lines")
                                .arg(source)
                                .arg(lines.number() + 1)
                                .arg(LineReader::kMaxLineBytes));
            return false;
        }
        if (failed) {
            exitCode = fail(QStringLiteral("cannot read %1: %2")
                                .arg(source, QString::fromLocal8Bit(std::strerror(readError))));
            return false;
        }
        return true;
    }

    int encode(const Options& options) {
        int exitCode = 0;
        if (!openCommandTable(options, exitCode))
            return exitCode;
        forEachText(
            options,
            [&](const QString& text) {
                printSymbols(encodeWords(text), options.ascii);
                std::fflush(stdout);
            },
            exitCode);
        return exitCode;
    }

    std::string decodeWords(const QString& words, bool ascii) {
        QString morse = words;
        morse.replace(QLatin1Char('.'), QStringLiteral("･"));
        // A code is looked up in the table in use only: what either lookup
        // misses is missing.
        std::vector<std::string> missing;
        SwitchTable noting;
        if (switching_) {
            noting = *switching_;
            noting.lookup = notingLookup(missing, switching_->lookup);
        }
        const std::string text =
            morseToText(toCp932Chars(morse), notingLookup(missing), switching_ ? &noting : nullptr);
        std::vector<QString> named;
        for (const std::string& code : missing)
            named.push_back(showSymbols(code, ascii));
        // A code holding a character that code page 932 cannot hold is never looked up.
        std::string bytes;
        for (const QString& word : morse.split(QLatin1Char(' ')))
            if (!word.isEmpty() && !toCp932Strict(word, bytes))
                named.push_back(word);
        warnLeftOut("the table has no character for", named);
        return text;
    }

    int decode(const Options& options) {
        int exitCode = 0;
        if (!openCommandTable(options, exitCode))
            return exitCode;
        forEachText(
            options,
            [&](const QString& words) {
                print(fromCp932(decodeWords(words, options.ascii)));
                std::fflush(stdout);
            },
            exitCode);
        return exitCode;
    }

    int dump(const QString& path, bool ascii) {
        CodeTableFile file;
        if (!file.open(nativePath(path)))
            return fail(QStringLiteral("cannot open table %1: %2")
                            .arg(path, failureReason(file.failure(), file.openError())));
        const std::int64_t count = file.recordCount();
        const char* const signNames[] = {"start", "end"};
        for (std::int64_t n = 1; n <= count; ++n) {
            const CodeRecord record = file.readRecord(n);
            const QString code = showSymbols(codeText(recordCode(record)), ascii);
            if (n <= 2) {
                print(QStringLiteral("%1\t%2").arg(QLatin1String(signNames[n - 1]), code));
                continue;
            }
            const QString packed =
                QStringLiteral("%1").arg(recordCode(record), 8, 16, QLatin1Char('0')).toUpper();
            print(QStringLiteral("%1\t%2\t%3\t%4")
                      .arg(n)
                      .arg(fromCp932(recordCharacter(record)), code, packed));
        }
        if (count < 2)
            return tooShort(path);
        return 0;
    }

    // The text the play command sounds for a text: its Morse, framed with the
    // preamble and the table's signs when asked.
    std::string playedText(const Options& options, const QString& text) {
        std::string played = encodeWords(text);
        if (options.framing) {
            CodeEntry start, end;
            table_.readEntry(start, 1);
            table_.readEntry(end, 2);
            played = framedText(played, entryCode(start), entryCode(end));
        }
        return played;
    }

    int render(const Options& options) {
        int exitCode = 0;
        if (!openCommandTable(options, exitCode))
            return exitCode;
        // Writing the WAV file over the table would lose the table.
        struct stat tableInfo {};
        struct stat outInfo {};
        if (::stat(nativePath(options.table).c_str(), &tableInfo) == 0 &&
            ::stat(nativePath(options.output).c_str(), &outInfo) == 0 &&
            tableInfo.st_dev == outInfo.st_dev && tableInfo.st_ino == outInfo.st_ino)
            return fail(QStringLiteral("%1 is the table itself; the WAV file needs another file")
                            .arg(options.output));
        // Lines read one after another are sounded one after another.
        std::string played;
        if (!forEachText(
                options,
                [&](const QString& text) {
                    if (!played.empty())
                        played += ' ';
                    played += playedText(options, text);
                },
                exitCode))
            return exitCode;
        // Written a piece at a time: a long text never has all its samples in memory.
        const PlaybackRendering rendering(played, timingForLevel(options.level));
        WavFileWriter writer;
        std::vector<std::uint8_t> piece(std::size_t(1) << 20);
        bool written = writer.begin(nativePath(options.output), rendering.sampleCount());
        for (std::uint64_t at = 0; written && at < rendering.sampleCount(); at += piece.size()) {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(piece.size(), rendering.sampleCount() - at));
            rendering.render(at, std::span(piece.data(), count));
            written = writer.write(piece.data(), count);
        }
        if (!written || !writer.commit())
            return fail(
                QStringLiteral("cannot write %1 (%2); an old file of that name is kept as it was")
                    .arg(options.output, QString::fromStdString(writer.error())));
        return 0;
    }

    int play(const Options& options) {
        int exitCode = 0;
        if (!openCommandTable(options, exitCode))
            return exitCode;
        QtToneOutput tone;
        if (!tone.prepare())
            return fail(QStringLiteral("no sound output device was found"));
        ToneKey key(tone);
        // Each line is sounded as it is read; a lost sound server ends it all.
        PlaybackHooks hooks;
        hooks.stopped = [&tone] { return tone.lost(); };
        forEachText(
            options,
            [&](const QString& text) {
                if (!tone.lost())
                    playMorseText(playedText(options, text), timingForLevel(options.level), key,
                                  tone, waitMilliseconds, hooks);
            },
            exitCode);
        if (tone.lost())
            return fail(QStringLiteral("the sound output went away during the playback (the "
                                       "sound server ended); the playback stopped"));
        return exitCode;
    }

    // The recording named, or standard input for "-". A file that is neither a
    // regular file nor a stream (a directory, a device) is refused, since a device
    // may never end.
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

    int receive(const Options& options) {
        if (options.words.size() != 1)
            return usage("receive takes one WAV file");
        const QString& name = options.words.front();
        QString problem;
        const int fd = openRecording(name, problem);
        if (fd < 0)
            return fail(QStringLiteral("cannot read %1: %2").arg(name, problem));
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
            return fail(QStringLiteral("%1: %2").arg(name, QString::fromStdString(reader.error())));
        int exitCode = 0;
        if (!openCommandTable(options, exitCode))
            return exitCode;
        if (options.pitch_hz) {
            // The tone must lie below the recording's upper limit.
            const double highest = 0.45 * reader.format().rate_hz;
            if (*options.pitch_hz > highest)
                return fail(QStringLiteral("%1: --pitch %2 Hz lies above %3 Hz, the highest tone "
                                           "of a recording at %4 samples a second")
                                .arg(name)
                                .arg(*options.pitch_hz)
                                .arg(highest)
                                .arg(reader.format().rate_hz));
        }
        // The table read whole once, as the engine reads with it.
        auto table = std::make_shared<LoadedTable>();
        if (!table->load(nativePath(options.table)))
            return tableError(options.table);
        // The same engine as the receive window's, without keeping the sound:
        // a stream may go on for hours.
        ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
        engine.setSquelchLevel(options.squelch);
        engine.setLockedPitch(options.pitch_hz);
        engine.start(options.detector);
        // The switch table lives as long as this command: not owned here.
        engine.setTables({table, switching_ ? std::shared_ptr<const LoadedTable>(
                                                  std::shared_ptr<void>(), &switchLoaded_)
                                            : nullptr});
        const bool filter = options.detector == DetectorKind::Filter;
        // The squelch detector's text is not final before the end: it keeps its
        // two-second lines, unless JSON lines are asked for.
        const bool live = options.follow && (filter || options.json);
        const FollowWriter::Form form = options.json              ? FollowWriter::Form::Json
                                        : ::isatty(STDOUT_FILENO) ? FollowWriter::Form::Caption
                                                                  : FollowWriter::Form::Pipe;
        FollowWriter writer(form, stdout);
        auto seconds = [&] { return static_cast<double>(engine.samplesHeard()) / 11025; };
        struct Follower : ReceptionWatcher {
            std::function<void(const ReceptionEngine&, const ReceptionChange&)> changed;
            void receptionChanged(const ReceptionEngine& engine,
                                  const ReceptionChange& change) override {
                changed(engine, change);
            }
        } follower;
        std::string printed;
        follower.changed = [&](const ReceptionEngine& reception, const ReceptionChange& change) {
            if (!options.follow)
                return;
            if (live) {
                const LiveText::Step step{change.finalAdded, change.pending, change.textChanged};
                if (reception.running())
                    writer.step(seconds(), step);
                else
                    writer.finish(seconds(), step);
            } else {
                // The whole text after every two seconds, and the remainder's.
                std::string text = reception.text();
                if (reception.running() || text != printed) {
                    print(fromCp932(text));
                    std::fflush(stdout);
                }
                printed = std::move(text);
            }
        };
        engine.addWatcher(&follower);
        // Followed, the sound is taken as it arrives; else in two-second buffers.
        std::vector<std::uint8_t> buffer;
        while (options.follow ? reader.nextArrived(buffer) : reader.nextBuffer(buffer)) {
            engine.feed(buffer);
            if (options.follow && outputFailed(false))
                return kExitFailure; // a reader gone: no use reading on
        }
        engine.finish();
        if (!reader.error().empty())
            std::fprintf(stderr, "telvane-cli: %s: %s; decoded what was read\n",
                         name.toUtf8().constData(), reader.error().c_str());
        else if (reader.truncated())
            std::fprintf(stderr, "telvane-cli: %s is truncated: decoded what is there\n",
                         name.toUtf8().constData());
        if (!options.follow) {
            printSymbols(engine.detector().symbolText(), options.ascii);
            print(fromCp932(engine.text()));
        }
        return 0;
    }

    int makeTable(const QString& sourcePath, const QString& outPath) {
        // A source is a text of some kilobytes; a device or a runaway file is refused
        // before it fills the memory.
        constexpr qsizetype kSourceLimit = 16 * 1024 * 1024;
        QString problem;
        const int fd = openRecording(sourcePath, problem);
        if (fd < 0 || fd == STDIN_FILENO)
            return fail(QStringLiteral("cannot read %1: %2")
                            .arg(sourcePath, fd < 0 ? problem : QStringLiteral("not a file")));
        QByteArray content;
        char chunk[65536];
        ssize_t got = 0;
        while (content.size() <= kSourceLimit &&
               ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)))
            if (got > 0)
                content.append(chunk, got);
        const int readError = errno;
        ::close(fd);
        if (got < 0)
            return fail(QStringLiteral("cannot read %1: %2")
                            .arg(sourcePath, QString::fromLocal8Bit(std::strerror(readError))));
        if (content.size() > kSourceLimit)
            return fail(QStringLiteral("%1 is larger than %2 MB, the most a table source may be")
                            .arg(sourcePath)
                            .arg(kSourceLimit / (1024 * 1024)));
        const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
        std::vector<std::string> cp932Lines;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            std::string bytes;
            QString line = lines[i];
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!toCp932Strict(line, bytes))
                return fail(QStringLiteral("%1:%2: a character without a code page 932 form")
                                .arg(sourcePath)
                                .arg(i + 1));
            cp932Lines.push_back(std::move(bytes));
        }
        const ParsedSource parsed = parseTableSource(cp932Lines);
        if (!parsed.table)
            return fail(QStringLiteral("%1:%2: %3")
                            .arg(sourcePath)
                            .arg(parsed.error.line)
                            .arg(QString::fromStdString(parsed.error.message)));
        // The first few duplicates are named, the rest counted.
        constexpr std::size_t kNamedDuplicates = 5;
        for (std::size_t i = 0; i < parsed.duplicates.size() && i < kNamedDuplicates; ++i) {
            const SourceDuplicate& duplicate = parsed.duplicates[i];
            std::fprintf(stderr,
                         "telvane-cli: %s:%d: warning: \"%s\" is listed again; line %d, the first, "
                         "is the one every lookup finds\n",
                         sourcePath.toUtf8().constData(), duplicate.line,
                         fromCp932(duplicate.character).toUtf8().constData(), duplicate.firstLine);
        }
        if (parsed.duplicates.size() > kNamedDuplicates)
            std::fprintf(stderr, "telvane-cli: %s: warning: %zu more characters are listed again\n",
                         sourcePath.toUtf8().constData(),
                         parsed.duplicates.size() - kNamedDuplicates);
        struct stat sourceInfo {};
        struct stat outInfo {};
        if (::stat(nativePath(sourcePath).c_str(), &sourceInfo) == 0 &&
            ::stat(nativePath(outPath).c_str(), &outInfo) == 0 &&
            sourceInfo.st_dev == outInfo.st_dev && sourceInfo.st_ino == outInfo.st_ino)
            return fail(QStringLiteral("%1 is the source itself; the table needs another file")
                            .arg(outPath));
        if (!writeTableFile(table_, nativePath(outPath), *parsed.table))
            return fail(QStringLiteral("cannot write %1: %2")
                            .arg(outPath, failureReason(table_.openFailure(), lastMessage_))
                            .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return 0;
    }

private:
    CodeTable table_;
    std::string lastMessage_;
    std::set<QString> named_;
    LoadedTable switchLoaded_;
    SwitchTable switchTable_;
    const SwitchTable* switching_ = nullptr; // none: the table alone
};

// The exit code of a command that ended well, unless its output could not be written.
int finished(int exitCode) {
    return exitCode == 0 && outputFailed() ? kExitFailure : exitCode;
}

// A standard descriptor that the caller closed gets one that fails every read
// or write, before anything else (Qt's own descriptors among them) can take its
// number and be read or written as the input or output.
void holdClosedStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Run before the libraries' own initialisers, as some open descriptors of
// their own when they are loaded (Hamlib's network client makes a socket pair).
[[gnu::section(".preinit_array"), gnu::used]] void (*const holdDescriptorsFirst)() =
    holdClosedStandardDescriptors;

} // namespace

int main(int argc, char** argv) {
    holdClosedStandardDescriptors();
    QCoreApplication app(argc, argv); // the sound devices need one
    // Qt set the user's locale; the numbers of the output (JSON among them)
    // are written with a decimal point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    // A file size limit then fails the write (and the old file is kept) instead
    // of ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    TableCommands commands;
    Options options;
    std::vector<QString> args;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--ascii"))
            options.ascii = true;
        else
            args.push_back(arg);
    }
    if (args.empty())
        return usage("a command is required");
    if (args.front() == QLatin1String("--version")) {
        std::printf("telvane-cli %s\n", TELVANE_VERSION);
        return 0;
    }
    if (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        std::fputs(telvane::kKeydUsage, stdout);
        std::fputs(kPracticeUsage, stdout);
        std::fputs(kSkimUsage, stdout);
        return 0;
    }
    const QString command = args.front();
    args.erase(args.begin());
    if (command == QLatin1String("keyd"))
        return telvane::runKeyd(QStringList(args.begin(), args.end()));
    if (command == QLatin1String("practice"))
        return runPracticeCommand(QStringList(args.begin(), args.end()));
    if (command == QLatin1String("skim"))
        return runSkimCommand(QStringList(args.begin(), args.end()));

    try {
        const bool plays = command == QLatin1String("play") || command == QLatin1String("render");
        const bool receives = command == QLatin1String("receive");
        if (command == QLatin1String("encode") || command == QLatin1String("decode") || plays ||
            receives) {
            for (std::size_t i = 0; i < args.size(); ++i) {
                const QString& arg = args[i];
                const bool hasValue = i + 1 < args.size();
                if (arg == QLatin1String("--table")) {
                    if (!hasValue)
                        return usage("--table needs a file");
                    options.table = args[++i];
                } else if (arg == QLatin1String("--switch")) {
                    if (!hasValue)
                        return usage("--switch needs a file");
                    options.switchTable = args[++i];
                } else if (plays && arg == QLatin1String("--level")) {
                    bool ok = false;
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
                    if (!ok || !(pitch >= 150 && pitch <= 3000))
                        return usage("--pitch takes 150 to 3000 (Hz)");
                    options.pitch_hz = pitch;
                } else if (receives && arg == QLatin1String("--detector")) {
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
                } else if (command == QLatin1String("render") && arg == QLatin1String("-o")) {
                    if (!hasValue)
                        return usage("-o needs a file");
                    options.output = args[++i];
                } else {
                    options.words.append(arg);
                }
            }
            if (options.table.isEmpty())
                return usage("--table FILE is required");
            if (options.pitch_hz && options.detector != DetectorKind::Filter)
                return usage("--pitch needs --detector filter");
            if (options.json && !options.follow)
                return usage("--json goes with --follow");
            if (command == QLatin1String("render") && options.output.isEmpty())
                return usage("render needs -o OUT.wav");
            if (!options.file.isEmpty() && !options.words.isEmpty())
                return usage("--file and a text on the command line exclude each other");
            if (command == QLatin1String("encode"))
                return finished(commands.encode(options));
            if (command == QLatin1String("decode"))
                return finished(commands.decode(options));
            if (receives)
                return finished(commands.receive(options));
            return finished(command == QLatin1String("play") ? commands.play(options)
                                                             : commands.render(options));
        }
        if (command == QLatin1String("dump")) {
            if (args.size() != 1)
                return usage("dump takes one table file");
            return finished(commands.dump(args[0], options.ascii));
        }
        if (command == QLatin1String("make-table")) {
            if (args.size() != 2)
                return usage("make-table takes a source and an output file");
            return commands.makeTable(args[0], args[1]);
        }
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    return usage("unknown command");
}
