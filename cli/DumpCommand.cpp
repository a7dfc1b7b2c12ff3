/*
 * Prints a code table as tab-separated lines, after checking that exactly one path was given.
 * Records are read in order and printed as they come, so output may precede an error about a short
 * table.
 */
#include "cli/DumpCommand.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "cli/TableOptions.h"
#include "cli/TableSession.h"
#include "core/codetable/CodeRecord.h"
#include "core/codetable/CodeTableFile.h"
#include "platform/cp932/Cp932Codec.h"

namespace telvane {
namespace {

// A line for each record: the two signs by name, then each entry's number,
// character, code and packed code.
int dump(const QString& path, bool ascii) {
    CodeTableFile file;
    if (!file.open(nativePath(path)))
        return fail(QStringLiteral("cannot open table %1: %2")
                        .arg(path, TableSession::failureReason(file.failure(), file.openError())));
    const std::int64_t count = file.recordCount();
    // Records are numbered from 1, and the first two hold these signs, not characters.
    const char* const signNames[] = {"start", "end"};
    for (std::int64_t n = 1; n <= count; ++n) {
        const CodeRecord record = file.readRecord(n);
        const QString code = showSymbols(codeText(recordCode(record)), ascii);
        if (n <= 2) {
            print(QStringLiteral("%1\t%2").arg(QLatin1String(signNames[n - 1]), code));
            continue;
        }
        // Eight upper-case hex digits, padded with zeros: 0x1a prints as 0000001A.
        const QString packed =
            QStringLiteral("%1").arg(recordCode(record), 8, 16, QLatin1Char('0')).toUpper();
        // The three strings go in with one arg call, so a '%' in the character is not taken for a
        // placeholder.
        print(QStringLiteral("%1\t%2\t%3\t%4")
                  .arg(n)
                  .arg(fromCp932(recordCharacter(record)), code, packed));
    }
    // Both signs are required; a lone first record is still printed before this fails.
    if (count < 2)
        return TableSession::tooShort(path);
    return kExitSuccess;
}

} // namespace

int DumpCommand::run(const Arguments& args, CommandContext& context) {
    if (args.size() != 1)
        return tableUsageError(QStringLiteral("dump takes one table file"));
    return finished(dump(args[0], context.ascii));
}

} // namespace telvane
