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
#include "WavFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <string>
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
    "  receive --table FILE [--detector squelch|filter] [--squelch N] IN.wav\n"
    "                                   read Morse from a recording: symbols, then text;\n"
    "                                   the filter detector finds tone, level and speed itself\n";

struct Options {
    bool ascii = false;
    QString table;
    QStringList words;
    int level = 5;
    int squelch = 0;
    DetectorKind detector = DetectorKind::Squelch;
    bool framing = false;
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

std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool OpenNamedTable(const QString& path) {
    if (TableIsOpen())
        CloseTable();
    return !OpenTable(NativePath(path));
}

int TableError(const QString& path) {
    return Fail(QStringLiteral("cannot open table %1: %2")
                    .arg(path, QString::fromStdString(g_lastMessage)));
}

int Encode(const Options& options) {
    if (!OpenNamedTable(options.table))
        return TableError(options.table);
    const std::string morse =
        TextToMorse(ToCp932TextChars(options.words.join(QLatin1Char(' '))), OpenTableLookup());
    Print(ShowSymbols(morse, options.ascii));
    return 0;
}

int Decode(const Options& options) {
    if (!OpenNamedTable(options.table))
        return TableError(options.table);
    QString morse = options.words.join(QLatin1Char(' '));
    morse.replace(QLatin1Char('.'), QStringLiteral("･"));
    Print(FromCp932(MorseToText(ToCp932Chars(morse), OpenTableLookup())));
    return 0;
}

int Dump(const QString& path, bool ascii) {
    CodeTableFile table;
    if (!table.Open(NativePath(path)))
        return Fail(QStringLiteral("cannot open table %1: ファイル読込エラー").arg(path));
    const std::int32_t count = table.RecordCount();
    const char* const signNames[] = {"start", "end"};
    for (std::int32_t n = 1; n <= count; ++n) {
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
        return Fail(QStringLiteral("%1 is too short to hold the start and end signs").arg(path));
    return 0;
}

// The text the play command would sound: the Morse of the words, framed with
// the preamble and the table's signs when asked.
bool PlayedText(const Options& options, std::string& played) {
    if (!OpenNamedTable(options.table))
        return false;
    played = TextToMorse(ToCp932TextChars(options.words.join(QLatin1Char(' '))), OpenTableLookup());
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
    if (!PlayedText(options, played))
        return TableError(options.table);
    const std::string path = NativePath(options.output);
    if (!WriteWavFile(path, RenderPlayback(played, TimingForLevel(options.level))))
        return Fail(QStringLiteral("cannot write %1").arg(options.output));
    return 0;
}

int Play(const Options& options) {
    std::string played;
    if (!PlayedText(options, played))
        return TableError(options.table);
    QtToneOutput tone;
    if (!tone.Prepare())
        return Fail(QStringLiteral("no sound output device was found"));
    ToneKey key(tone);
    PlayMorseText(played, TimingForLevel(options.level), key, tone, WaitMilliseconds, {});
    return 0;
}

int Receive(const Options& options) {
    if (options.words.size() != 1)
        return Usage("receive takes one WAV file");
    QFile file(options.words.front());
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(options.words.front()));
    const QByteArray bytes = file.readAll();
    const std::optional<PcmWav> wav =
        ParsePcmWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!wav)
        return Fail(QStringLiteral("%1 is not a readable PCM WAV file").arg(options.words.front()));
    if (!OpenNamedTable(options.table))
        return TableError(options.table);
    // As the receive window does: two-second buffers, the remainder last.
    std::vector<std::uint8_t> samples;
    CaptureConverter converter(wav->format);
    converter.Convert(reinterpret_cast<const char*>(wav->data.data()), wav->data.size(), samples);
    constexpr std::size_t kBuffer = 22050;
    const std::unique_ptr<KeyingDetector> receiver = MakeKeyingDetector(options.detector);
    for (std::size_t at = 0; at < samples.size(); at += kBuffer)
        receiver->ProcessBuffer(
            std::span(samples).subspan(at, std::min(kBuffer, samples.size() - at)),
            options.squelch);
    Print(ShowSymbols(receiver->SymbolText(), options.ascii));
    Print(FromCp932(MorseToText(SplitCp932(receiver->SymbolText()), OpenTableLookup())));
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
    if (!WriteTableFile(NativePath(outPath), *parsed.table))
        return Fail(QStringLiteral("cannot write %1: %2")
                        .arg(outPath, QString::fromStdString(g_lastMessage)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the sound devices need one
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
