#include "cli/EncodeCommand.h"

#include "cli/Output.h"
#include "cli/TableSession.h"
#include "cli/TextInput.h"

#include <cstdio>

namespace telvane {

int EncodeCommand::run(const Arguments& args, CommandContext& context) {
    TableOptions options;
    if (const auto usage = parseTableOptions(args, TableOptionSet::Text, options))
        return *usage;
    TableSession session(context);
    if (const int code = session.open(options); code != kExitSuccess)
        return code;
    // Each line is written before the next is read: the command works as a filter.
    return finished(forEachText(options, [&](const QString& text) {
        printSymbols(session.encodeWords(text), context.ascii);
        std::fflush(stdout);
    }));
}

} // namespace telvane
