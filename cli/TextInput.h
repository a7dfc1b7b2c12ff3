#pragma once
// The texts a command converts: its words, or each line of a file or of
// standard input.

#include "cli/TableOptions.h"

#include <QString>

#include <functional>

namespace telvane {

// Calls convert with each text of the command: the words joined, or else each
// line of --file FILE or of standard input, as it is read. A line's end (LF or
// CR LF) is not part of it. kExitSuccess, or kExitFailure after the error is
// printed (a file that cannot be read, a line too long). A failed write of the
// output ends the reading; finished() then names it.
int forEachText(const TableOptions& options, const std::function<void(const QString&)>& convert);

} // namespace telvane
