#pragma once
// telvane-cli skim: every signal of a recording's passband read at once, as
// one line a signal at the end, as text while it comes, as JSON lines, or as
// DX-cluster spot lines.

#include <QStringList>

namespace telvane {

// The arguments after the command's name; the exit code.
int runSkimCommand(const QStringList& args);

extern const char kSkimUsage[];

} // namespace telvane
