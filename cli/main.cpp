// telvane-cli: the code table and conversion routines for scripts and checks.
// Texts are UTF-8 on the command line and in the output; a dot prints as "･"
// ("." with --ascii) and both are read as the dot.

#include "CaptureConverter.h"
#include "CodeTable.h"
#include "CodeTableFile.h"
#include "Cp932Codec.h"
#include "FollowWriter.h"
#include "KeyingDetector.h"
#include "LiveText.h"
#include "Messages.h"
#include "MorseConversion.h"
#include "MorseRender.h"
#include "QtToneOutput.h"
#include "TableSource.h"
#include "WavCaptureReader.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <span>
#include <string>
#include <sys/stat.h>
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
    "  receive --table FILE [--detector squelch|filter] [--squelch N] [--follow [--json]]\n"
    "          IN.wav|-                 read Morse from a recording (\"-\": standard input):\n"
    "                                   symbols, then text; the filter detector finds tone,\n"
    "                                   level and speed itself. --follow writes the text as\n"
    "                                   it grows: with the filter detector a live caption on\n"
    "                                   a terminal, the final text word by word into a pipe;\n"
    "                                   with the squelch the text so far every two seconds.\n"
    "                                   --json: {\"t\",\"final\",\"pending\"} lines\n";

struct Options {
    bool ascii = false;
    QString table;
    QStringList words;
    int level = 5;
    int squelch = 0;
    DetectorKind detector = DetectorKind::Squelch;
    bool framing = false;
    bool follow = false;
    bool json = false;
    QString output;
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

    // Names the first few items that a conversion left out, on one line.
    void warnLeftOut(const char* what, const std::vector<QString>& items) {
        if (items.empty())
            return;
        constexpr std::size_t kNamed = 5;
        QStringList named;
        for (std::size_t i = 0; i < items.size() && i < kNamed; ++i)
            named.append(items[i]);
        QString line = QStringLiteral("warning: %1: %2").arg(QLatin1String(what), named.join(", "));
        if (items.size() > kNamed)
            line += QStringLiteral(" (and %1 more)").arg(items.size() - kNamed);
        std::fprintf(stderr, "telvane-cli: %s\n", line.toUtf8().constData());
    }

    // The open table's lookup, noting each key that finds nothing.
    TableLookup notingLookup(std::vector<std::string>& missing) {
        return [&missing, lookup = tableLookup(table_)](const std::string& key,
                                                        std::int32_t direction) {
            std::string result = lookup(key, direction);
            if (result.empty() && std::find(missing.begin(), missing.end(), key) == missing.end())
                missing.push_back(key);
            return result;
        };
    }

    // Text to Morse with one warning line for the characters that have no code:
    // those the table lacks and those code page 932 cannot hold.
    std::string encodeWords(const QString& text) {
        std::vector<std::string> missing;
        const Cp932Chars chars = toCp932TextChars(text);
        const std::string morse = textToMorse(chars, notingLookup(missing));
        if (missing.empty() && std::find(chars.begin(), chars.end(), "") == chars.end())
            return morse;
        std::vector<QString> named;
        std::set<QString> seen;
        std::string bytes;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair =
                text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const QString character = text.mid(i, pair ? 2 : 1);
            if (pair)
                ++i;
            // A combining mark joins the kana before it, or stands as ゛ or ゜.
            if (character == QChar(0x3099) || character == QChar(0x309A))
                continue;
            const bool lacking = !toCp932Strict(character, bytes) ||
                                 std::find(missing.begin(), missing.end(), bytes) != missing.end();
            if (lacking && seen.insert(character).second)
                named.push_back(character);
        }
        warnLeftOut("the table has no code for", named);
        return morse;
    }

    int encode(const Options& options) {
        int exitCode = 0;
        if (!openCommandTable(options.table, exitCode))
            return exitCode;
        printSymbols(encodeWords(options.words.join(QLatin1Char(' '))), options.ascii);
        return 0;
    }

    int decode(const Options& options) {
        int exitCode = 0;
        if (!openCommandTable(options.table, exitCode))
            return exitCode;
        QString morse = options.words.join(QLatin1Char(' '));
        morse.replace(QLatin1Char('.'), QStringLiteral("･"));
        std::vector<std::string> missing;
        const std::string text = morseToText(toCp932Chars(morse), notingLookup(missing));
        std::vector<QString> named;
        for (const std::string& code : missing)
            named.push_back(showSymbols(code, options.ascii));
        // A code holding a character that code page 932 cannot hold is never looked up.
        std::string bytes;
        for (const QString& word : morse.split(QLatin1Char(' ')))
            if (!word.isEmpty() && !toCp932Strict(word, bytes))
                named.push_back(word);
        warnLeftOut("the table has no character for", named);
        print(fromCp932(text));
        return 0;
    }

    int dump(const QString& path, bool ascii) {
        CodeTableFile file;
        if (!file.open(nativePath(path)))
            return fail(QStringLiteral("cannot open table %1: %2")
                            .arg(path, failureReason(file.failure(), "ファイル読込エラー")));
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

    // The text the play command would sound: the Morse of the words, framed with
    // the preamble and the table's signs when asked.
    bool playedText(const Options& options, std::string& played, int& exitCode) {
        if (!openCommandTable(options.table, exitCode))
            return false;
        played = encodeWords(options.words.join(QLatin1Char(' ')));
        if (options.framing) {
            CodeEntry start, end;
            table_.readEntry(start, 1);
            table_.readEntry(end, 2);
            played = framedText(played, entryCode(start), entryCode(end));
        }
        return true;
    }

    int render(const Options& options) {
        std::string played;
        int exitCode = 0;
        if (!playedText(options, played, exitCode))
            return exitCode;
        const std::string path = nativePath(options.output);
        std::string error;
        if (!writeWavFile(path, renderPlayback(played, timingForLevel(options.level)), &error))
            return fail(
                QStringLiteral("cannot write %1 (%2); an old file of that name is kept as it was")
                    .arg(options.output, QString::fromStdString(error)));
        return 0;
    }

    int play(const Options& options) {
        std::string played;
        int exitCode = 0;
        if (!playedText(options, played, exitCode))
            return exitCode;
        QtToneOutput tone;
        if (!tone.prepare())
            return fail(QStringLiteral("no sound output device was found"));
        ToneKey key(tone);
        playMorseText(played, timingForLevel(options.level), key, tone, waitMilliseconds, {});
        return 0;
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
        if (!openCommandTable(options.table, exitCode))
            return exitCode;
        // As the receive window does: two-second buffers, the remainder last;
        // followed, the filter detector takes them in the short blocks of a
        // live reception.
        const std::unique_ptr<KeyingDetector> receiver = makeKeyingDetector(options.detector);
        const TableLookup lookup = tableLookup(table_);
        std::vector<std::uint8_t> buffer;
        auto decoded = [&] { return fromCp932(morseToTextOfText(receiver->symbolText(), lookup)); };
        const bool filter = options.detector == DetectorKind::Filter;
        // The squelch detector's text is not final before the end: it keeps its
        // two-second lines, unless JSON lines are asked for.
        const bool live = options.follow && (filter || options.json);
        const FollowWriter::Form form = options.json              ? FollowWriter::Form::Json
                                        : ::isatty(STDOUT_FILENO) ? FollowWriter::Form::Caption
                                                                  : FollowWriter::Form::Pipe;
        FollowWriter writer(form, stdout);
        LiveText liveText;
        const std::size_t block =
            filter && options.follow ? kLiveBlockSamples : WavCaptureReader::kBufferSamples;
        std::uint64_t heard = 0;
        auto seconds = [&] { return static_cast<double>(heard) / 11025; };
        while (reader.nextBuffer(buffer)) {
            for (std::size_t at = 0; at < buffer.size(); at += block) {
                const auto piece =
                    std::span(buffer).subspan(at, std::min(block, buffer.size() - at));
                receiver->processBuffer(piece, options.squelch);
                heard += piece.size();
                if (live) {
                    writer.step(seconds(), liveText.update(receiver->symbolText(),
                                                           receiver->finalLength(), lookup));
                } else if (options.follow) {
                    print(decoded());
                    std::fflush(stdout);
                }
            }
        }
        if (live)
            writer.finish(seconds(), liveText.update(receiver->symbolText(),
                                                     receiver->finalLength(), lookup, true));
        if (!reader.error().empty())
            std::fprintf(stderr, "telvane-cli: %s: %s; decoded what was read\n",
                         name.toUtf8().constData(), reader.error().c_str());
        else if (reader.truncated())
            std::fprintf(stderr, "telvane-cli: %s is truncated: decoded what is there\n",
                         name.toUtf8().constData());
        if (!options.follow) {
            printSymbols(receiver->symbolText(), options.ascii);
            print(decoded());
        }
        return 0;
    }

    int makeTable(const QString& sourcePath, const QString& outPath) {
        QFile source(sourcePath);
        if (!source.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(sourcePath));
        const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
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
        for (const SourceDuplicate& duplicate : parsed.duplicates)
            std::fprintf(stderr,
                         "telvane-cli: %s:%d: warning: \"%s\" is listed again; line %d, the first, "
                         "is the one every lookup finds\n",
                         sourcePath.toUtf8().constData(), duplicate.line,
                         fromCp932(duplicate.character).toUtf8().constData(), duplicate.firstLine);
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
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the sound devices need one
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
        return 0;
    }
    const QString command = args.front();
    args.erase(args.begin());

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
            if (options.json && !options.follow)
                return usage("--json goes with --follow");
            if (command == QLatin1String("render") && options.output.isEmpty())
                return usage("render needs -o OUT.wav");
            if (command == QLatin1String("encode"))
                return commands.encode(options);
            if (command == QLatin1String("decode"))
                return commands.decode(options);
            if (receives)
                return commands.receive(options);
            return command == QLatin1String("play") ? commands.play(options)
                                                    : commands.render(options);
        }
        if (command == QLatin1String("dump")) {
            if (args.size() != 1)
                return usage("dump takes one table file");
            return commands.dump(args[0], options.ascii);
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
