/*
 * Builds a code table file from a UTF-8 text source. The source is read whole under a size limit,
 * converted line by line to code page 932 and parsed; writing begins only after all of that
 * succeeded and the output proved not to be the source itself. readSource prints its own error
 * line and returns an exit code, which run() passes on unchanged. Characters listed twice bring
 * warnings and do not stop the build.
 */
#include "cli/MakeTableCommand.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "cli/TableOptions.h"
#include "cli/TableSession.h"
#include "core/codetable/CodeTable.h"
#include "core/codetable/TableSource.h"
#include "platform/cp932/Cp932Codec.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace telvane {
namespace {

// A source is a text of some kilobytes; a device or a runaway file is refused
// before it fills the memory.
constexpr qsizetype kSourceLimit = 16 * 1024 * 1024;
// The first few duplicates are named, the rest counted.
constexpr std::size_t kNamedDuplicates = 5;

// The source's lines in code page 932, or an exit code after the error line.
int readSource(const QString& sourcePath, std::vector<std::string>& cp932Lines) {
    QString problem;
    const int fd = openFileOrStandardInput(sourcePath, problem);
    // Standard input is refused although the helper accepts "-", and it is not closed here, since
    // this function did not open it.
    if (fd < 0 || fd == STDIN_FILENO)
        return fail(QStringLiteral("cannot read %1: %2")
                        .arg(sourcePath, fd < 0 ? problem : QStringLiteral("not a file")));
    QByteArray content;
    char chunk[65536];
    ssize_t got = 0;
    // Ends at the end of the file (got is 0), at a real error (got is below 0) or once the limit
    // is passed. An interrupted read is tried again. A source of exactly 16 MB still gets through,
    // because the size must exceed the limit to stop the loop; the excess held is at most one
    // chunk of 64 KB.
    while (content.size() <= kSourceLimit &&
           ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            content.append(chunk, got);
    // Saved before close, which may change errno. The value means something only when got is below
    // 0.
    const int readError = errno;
    ::close(fd);
    if (got < 0)
        return fail(QStringLiteral("cannot read %1: %2")
                        .arg(sourcePath, QString::fromLocal8Bit(std::strerror(readError))));
    if (content.size() > kSourceLimit)
        return fail(QStringLiteral("%1 is larger than %2 MB, the most a table source may be")
                        .arg(sourcePath)
                        .arg(kSourceLimit / (1024 * 1024)));
    // A newline at the end yields one more, empty line: "a\nb\n" gives "a", "b" and "". The parser
    // therefore gets that empty line too.
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::string bytes;
        QString line = lines[i];
        // Lines that end in CR LF lose the CR here, so both kinds of line ending give the same
        // bytes.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!toCp932Strict(line, bytes))
            return fail(QStringLiteral("%1:%2: a character without a code page 932 form")
                            .arg(sourcePath)
                            .arg(i + 1));
        cp932Lines.push_back(std::move(bytes));
    }
    return kExitSuccess;
}

void warnOfDuplicates(const QString& sourcePath, const std::vector<SourceDuplicate>& duplicates) {
    for (std::size_t i = 0; i < duplicates.size() && i < kNamedDuplicates; ++i) {
        const SourceDuplicate& duplicate = duplicates[i];
        std::fprintf(stderr,
                     "telvane-cli: %s:%d: warning: \"%s\" is listed again; line %d, the first, "
                     "is the one every lookup finds\n",
                     sourcePath.toUtf8().constData(), duplicate.line,
                     fromCp932(duplicate.character).toUtf8().constData(), duplicate.firstLine);
    }
    // With 7 duplicates the loop names 5 and this line reports 2 more.
    if (duplicates.size() > kNamedDuplicates)
        std::fprintf(stderr, "telvane-cli: %s: warning: %zu more characters are listed again\n",
                     sourcePath.toUtf8().constData(), duplicates.size() - kNamedDuplicates);
}

} // namespace

int MakeTableCommand::run(const Arguments& args, CommandContext& context) {
    if (args.size() != 2)
        return tableUsageError(QStringLiteral("make-table takes a source and an output file"));
    const QString& sourcePath = args[0];
    const QString& outPath = args[1];
    std::vector<std::string> cp932Lines;
    if (const int code = readSource(sourcePath, cp932Lines); code != kExitSuccess)
        return code;
    const ParsedSource parsed = parseTableSource(cp932Lines);
    if (!parsed.table)
        return fail(QStringLiteral("%1:%2: %3")
                        .arg(sourcePath)
                        .arg(parsed.error.line)
                        .arg(QString::fromStdString(parsed.error.message)));
    warnOfDuplicates(sourcePath, parsed.duplicates);
    // Checked before the write, which would otherwise replace the source with the table. Comparing
    // the files and not the names catches links as well.
    if (sameFile(sourcePath, outPath))
        return fail(
            QStringLiteral("%1 is the source itself; the table needs another file").arg(outPath));
    // The table's routines say why a write failed in a message (context.lastMessage).
    CodeTable table;
    // The reason may hold line breaks; they become spaces so that the error stays on one line.
    if (!writeTableFile(table, nativePath(outPath), *parsed.table))
        return fail(
            QStringLiteral("cannot write %1: %2")
                .arg(outPath, TableSession::failureReason(table.openFailure(), context.lastMessage))
                .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return kExitSuccess;
}

} // namespace telvane
