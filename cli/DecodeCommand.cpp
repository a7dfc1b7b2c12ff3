#include "cli/DecodeCommand.h"

#include "cli/Output.h"
#include "cli/TableSession.h"
#include "cli/TextInput.h"
#include "platform/cp932/Cp932Codec.h"

#include <cstdio>

namespace telvane {

int DecodeCommand::run(const Arguments& args, CommandContext& context) {
    TableOptions options;
    if (const auto usage = parseTableOptions(args, TableOptionSet::Text, options))
        return *usage;
    TableSession session(context);
    if (const int code = session.open(options); code != kExitSuccess)
        return code;
    // Each line is written before the next is read: the command works as a filter.
    return finished(forEachText(options, [&](const QString& words) {
        print(fromCp932(session.decodeWords(words)));
        std::fflush(stdout);
    }));
}

} // namespace telvane
