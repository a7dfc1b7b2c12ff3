// telvane-cli: the code table and conversion routines for scripts and checks.
// Texts are UTF-8 on the command line and in the output; a dot prints as "･"
// ("." with --ascii) and both are read as the dot.

#include "CaptureConverter.h"
#include "CodeTableFile.h"
#include "Cp932Codec.h"
#include "DBEngine.h"
#include "KeyingDetector.h"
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

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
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
    "  receive --table FILE [--detector squelch|filter] [--squelch N] [--follow] IN.wav|-\n"
    "                                   read Morse from a recording (\"-\": standard input):\n"
    "                                   symbols, then text; with --follow the text so far\n"
    "                                   after every two seconds of sound; the filter\n"
    "                                   detector finds tone, level and speed itself\n";

struct Options {
    bool ascii = false;
    QString table;
    QStringList words;
    int level = 5;
    int squelch = 0;
    DetectorKind detector = DetectorKind::Squelch;
    bool framing = false;
    bool follow = false;
    QString output;
};

std::string g_lastMessage;

int Usage(const char* problem) {
    std::fprintf(stderr, "telvane-cli: %s\n%s", problem, kUsage);
    return kExitUsage;
}

int Fail(const QString& line) {
    std::fprintf(stderr, "telvane-cli: %s\n", line.toUtf8().constData());
    return kExitFailure;
}

void Print(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
}

QString ShowSymbols(const std::string& cp932, bool ascii) {
    QString text = FromCp932(cp932);
    if (ascii)
        text.replace(QStringLiteral("･"), QStringLiteral("."));
    return text;
}

// A Morse text holds only spaces, dashes and dots, which go to UTF-8 byte by
// byte; a long text is printed without a round through QString.
void PrintSymbols(const std::string& cp932, bool ascii) {
    std::string utf8;
    utf8.reserve(cp932.size() * 3 + 1);
    for (char c : cp932) {
        if (c == kDot)
            utf8 += ascii ? "." : "･";
        else if (c == ' ' || c == kDash)
            utf8 += c;
        else
            return Print(ShowSymbols(cp932, ascii));
    }
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool OpenNamedTable(const QString& path) {
    if (TableIsOpen())
        CloseTable();
    return !OpenTable(NativePath(path));
}

QString FailureReason(TableFailure failure, const std::string& message) {
    const QString text = QString::fromStdString(message);
    if (failure == TableFailure::InUse)
        return QStringLiteral("the table is in use by another program (%1)").arg(text);
    return text;
}

int TableError(const QString& path) {
    return Fail(QStringLiteral("cannot open table %1: %2")
                    .arg(path, FailureReason(TableOpenFailure(), g_lastMessage))
                    .replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

int TooShort(const QString& path) {
    return Fail(QStringLiteral("%1 is too short to hold the start and end signs").arg(path));
}

// Opens the table of a command; false after the error is printed.
bool OpenCommandTable(const QString& path, int& exitCode) {
    if (!OpenNamedTable(path)) {
        exitCode = TableError(path);
        return false;
    }
    if (EntryCount() < 2) {
        exitCode = TooShort(path);
        return false;
    }
    return true;
}

// Names the first few items that a conversion left out, on one line.
void WarnLeftOut(const char* what, const std::vector<QString>& items) {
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
TableLookup NotingLookup(std::vector<std::string>& missing) {
    return [&missing, lookup = OpenTableLookup()](const std::string& key, std::int32_t direction) {
        std::string result = lookup(key, direction);
        if (result.empty() && std::find(missing.begin(), missing.end(), key) == missing.end())
            missing.push_back(key);
        return result;
    };
}

// Text to Morse with one warning line for the characters that have no code:
// those the table lacks and those code page 932 cannot hold.
std::string EncodeWords(const QString& text) {
    std::vector<std::string> missing;
    const Cp932Chars chars = ToCp932TextChars(text);
    const std::string morse = TextToMorse(chars, NotingLookup(missing));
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
        const bool lacking = !ToCp932Strict(character, bytes) ||
                             std::find(missing.begin(), missing.end(), bytes) != missing.end();
        if (lacking && seen.insert(character).second)
            named.push_back(character);
    }
    WarnLeftOut("the table has no code for", named);
    return morse;
}

int Encode(const Options& options) {
    int exitCode = 0;
    if (!OpenCommandTable(options.table, exitCode))
        return exitCode;
    PrintSymbols(EncodeWords(options.words.join(QLatin1Char(' '))), options.ascii);
    return 0;
}

int Decode(const Options& options) {
    int exitCode = 0;
    if (!OpenCommandTable(options.table, exitCode))
        return exitCode;
    QString morse = options.words.join(QLatin1Char(' '));
    morse.replace(QLatin1Char('.'), QStringLiteral("･"));
    std::vector<std::string> missing;
    const std::string text = MorseToText(ToCp932Chars(morse), NotingLookup(missing));
    std::vector<QString> named;
    for (const std::string& code : missing)
        named.push_back(ShowSymbols(code, options.ascii));
    // A code holding a character that code page 932 cannot hold is never looked up.
    std::string bytes;
    for (const QString& word : morse.split(QLatin1Char(' ')))
        if (!word.isEmpty() && !ToCp932Strict(word, bytes))
            named.push_back(word);
    WarnLeftOut("the table has no character for", named);
    Print(FromCp932(text));
    return 0;
}

int Dump(const QString& path, bool ascii) {
    CodeTableFile table;
    if (!table.Open(NativePath(path)))
        return Fail(QStringLiteral("cannot open table %1: %2")
                        .arg(path, FailureReason(table.Failure(), "ファイル読込エラー")));
    const std::int64_t count = table.RecordCount();
    const char* const signNames[] = {"start", "end"};
    for (std::int64_t n = 1; n <= count; ++n) {
        const CodeRecord record = table.ReadRecord(n);
        const QString code = ShowSymbols(CodeText(RecordCode(record)), ascii);
        if (n <= 2) {
            Print(QStringLiteral("%1\t%2").arg(QLatin1String(signNames[n - 1]), code));
            continue;
        }
        const QString packed =
            QStringLiteral("%1").arg(RecordCode(record), 8, 16, QLatin1Char('0')).toUpper();
        Print(QStringLiteral("%1\t%2\t%3\t%4")
                  .arg(n)
                  .arg(FromCp932(RecordCharacter(record)), code, packed));
    }
    if (count < 2)
        return TooShort(path);
    return 0;
}

// The text the play command would sound: the Morse of the words, framed with
// the preamble and the table's signs when asked.
bool PlayedText(const Options& options, std::string& played, int& exitCode) {
    if (!OpenCommandTable(options.table, exitCode))
        return false;
    played = EncodeWords(options.words.join(QLatin1Char(' ')));
    if (options.framing) {
        CodeEntry start, end;
        ReadEntry(start, 1);
        ReadEntry(end, 2);
        played = FramedText(played, EntryCode(start), EntryCode(end));
    }
    return true;
}

int Render(const Options& options) {
    std::string played;
    int exitCode = 0;
    if (!PlayedText(options, played, exitCode))
        return exitCode;
    const std::string path = NativePath(options.output);
    std::string error;
    if (!WriteWavFile(path, RenderPlayback(played, TimingForLevel(options.level)), &error))
        return Fail(
            QStringLiteral("cannot write %1 (%2); an old file of that name is kept as it was")
                .arg(options.output, QString::fromStdString(error)));
    return 0;
}

int Play(const Options& options) {
    std::string played;
    int exitCode = 0;
    if (!PlayedText(options, played, exitCode))
        return exitCode;
    QtToneOutput tone;
    if (!tone.Prepare())
        return Fail(QStringLiteral("no sound output device was found"));
    ToneKey key(tone);
    PlayMorseText(played, TimingForLevel(options.level), key, tone, WaitMilliseconds, {});
    return 0;
}

// The recording named, or standard input for "-". A file that is neither a
// regular file nor a stream (a directory, a device) is refused, since a device
// may never end.
int OpenRecording(const QString& name, QString& problem) {
    if (name == QLatin1String("-"))
        return STDIN_FILENO;
    const int fd = ::open(NativePath(name).c_str(), O_RDONLY | O_CLOEXEC);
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

int Receive(const Options& options) {
    if (options.words.size() != 1)
        return Usage("receive takes one WAV file");
    const QString& name = options.words.front();
    QString problem;
    const int fd = OpenRecording(name, problem);
    if (fd < 0)
        return Fail(QStringLiteral("cannot read %1: %2").arg(name, problem));
    struct Closer {
        int fd;
        ~Closer() {
            if (fd != STDIN_FILENO)
                ::close(fd);
        }
    } closer{fd};
    FdByteSource source(fd);
    WavCaptureReader reader(source);
    if (!reader.ReadHeader())
        return Fail(QStringLiteral("%1: %2").arg(name, QString::fromStdString(reader.Error())));
    int exitCode = 0;
    if (!OpenCommandTable(options.table, exitCode))
        return exitCode;
    // As the receive window does: two-second buffers, the remainder last.
    const std::unique_ptr<KeyingDetector> receiver = MakeKeyingDetector(options.detector);
    std::vector<std::uint8_t> buffer;
    auto decoded = [&] {
        return FromCp932(MorseToTextOfText(receiver->SymbolText(), OpenTableLookup()));
    };
    while (reader.NextBuffer(buffer)) {
        receiver->ProcessBuffer(buffer, options.squelch);
        if (options.follow) {
            Print(decoded());
            std::fflush(stdout);
        }
    }
    if (!reader.Error().empty())
        std::fprintf(stderr, "telvane-cli: %s: %s; decoded what was read\n",
                     name.toUtf8().constData(), reader.Error().c_str());
    else if (reader.Truncated())
        std::fprintf(stderr, "telvane-cli: %s is truncated: decoded what is there\n",
                     name.toUtf8().constData());
    if (!options.follow) {
        PrintSymbols(receiver->SymbolText(), options.ascii);
        Print(decoded());
    }
    return 0;
}

int MakeTable(const QString& sourcePath, const QString& outPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(sourcePath));
    const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
    std::vector<std::string> cp932Lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::string bytes;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!ToCp932Strict(line, bytes))
            return Fail(QStringLiteral("%1:%2: a character without a code page 932 form")
                            .arg(sourcePath)
                            .arg(i + 1));
        cp932Lines.push_back(std::move(bytes));
    }
    const ParsedSource parsed = ParseTableSource(cp932Lines);
    if (!parsed.table)
        return Fail(QStringLiteral("%1:%2: %3")
                        .arg(sourcePath)
                        .arg(parsed.error.line)
                        .arg(QString::fromStdString(parsed.error.message)));
    for (const SourceDuplicate& duplicate : parsed.duplicates)
        std::fprintf(stderr,
                     "telvane-cli: %s:%d: warning: \"%s\" is listed again; line %d, the first, "
                     "is the one every lookup finds\n",
                     sourcePath.toUtf8().constData(), duplicate.line,
                     FromCp932(duplicate.character).toUtf8().constData(), duplicate.firstLine);
    struct stat sourceInfo {};
    struct stat outInfo {};
    if (::stat(NativePath(sourcePath).c_str(), &sourceInfo) == 0 &&
        ::stat(NativePath(outPath).c_str(), &outInfo) == 0 && sourceInfo.st_dev == outInfo.st_dev &&
        sourceInfo.st_ino == outInfo.st_ino)
        return Fail(
            QStringLiteral("%1 is the source itself; the table needs another file").arg(outPath));
    if (!WriteTableFile(NativePath(outPath), *parsed.table))
        return Fail(QStringLiteral("cannot write %1: %2")
                        .arg(outPath, FailureReason(TableOpenFailure(), g_lastMessage))
                        .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the sound devices need one
    // A file size limit then fails the write (and the old file is kept) instead
    // of ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    SetMessageHandler(
        [](std::string_view text, std::string_view, MessageIcon) { g_lastMessage.assign(text); });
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
        return Usage("a command is required");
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
                        return Usage("--table needs a file");
                    options.table = args[++i];
                } else if (plays && arg == QLatin1String("--level")) {
                    bool ok = false;
                    options.level = hasValue ? args[++i].toInt(&ok) : 0;
                    if (!ok || options.level < 1 || options.level > 10)
                        return Usage("--level takes 1 to 10");
                } else if (receives && arg == QLatin1String("--follow")) {
                    options.follow = true;
                } else if (receives && arg == QLatin1String("--squelch")) {
                    bool ok = false;
                    options.squelch = hasValue ? args[++i].toInt(&ok) : -1;
                    if (!ok || options.squelch < 0 || options.squelch > 128)
                        return Usage("--squelch takes 0 to 128");
                } else if (receives && arg == QLatin1String("--detector")) {
                    const QString kind = hasValue ? args[++i] : QString();
                    if (kind == QLatin1String("squelch"))
                        options.detector = DetectorKind::Squelch;
                    else if (kind == QLatin1String("filter"))
                        options.detector = DetectorKind::Filter;
                    else
                        return Usage("--detector takes squelch or filter");
                } else if (plays && arg == QLatin1String("--framing")) {
                    options.framing = true;
                } else if (command == QLatin1String("render") && arg == QLatin1String("-o")) {
                    if (!hasValue)
                        return Usage("-o needs a file");
                    options.output = args[++i];
                } else {
                    options.words.append(arg);
                }
            }
            if (options.table.isEmpty())
                return Usage("--table FILE is required");
            if (command == QLatin1String("render") && options.output.isEmpty())
                return Usage("render needs -o OUT.wav");
            if (command == QLatin1String("encode"))
                return Encode(options);
            if (command == QLatin1String("decode"))
                return Decode(options);
            if (receives)
                return Receive(options);
            return command == QLatin1String("play") ? Play(options) : Render(options);
        }
        if (command == QLatin1String("dump")) {
            if (args.size() != 1)
                return Usage("dump takes one table file");
            return Dump(args[0], options.ascii);
        }
        if (command == QLatin1String("make-table")) {
            if (args.size() != 2)
                return Usage("make-table takes a source and an output file");
            return MakeTable(args[0], args[1]);
        }
    } catch (const std::exception& error) {
        return Fail(QString::fromUtf8(error.what()));
    }
    return Usage("unknown command");
}
