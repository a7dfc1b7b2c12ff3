#pragma once
// The program's own command line: --version and --help, answered before any
// window system is needed, and the folder to work in. Qt's options (-platform,
// -style, ...) are taken by the application object before the folder is read.

#include <QStringList>

#include <optional>

namespace telvane {

// Prints the version or the usage when asked; then the exit code to end with.
std::optional<int> answerInformationRequest(int argc, char** argv);

// Reads --home or --folder DIR from what Qt left of the arguments and makes
// that folder (created and given the bundled tables when it has none) the
// current one; without either the current folder stays. An exit code when the
// program cannot go on: 2 for a wrong command line, 1 for a folder that cannot
// be made (after a message box).
std::optional<int> enterWorkingFolder(const QStringList& arguments);

} // namespace telvane
