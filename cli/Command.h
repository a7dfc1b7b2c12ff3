#pragma once
// A command of telvane-cli: the words after its name in, an exit code out.
// main.cpp finds the command by its name and runs it; each command parses its
// own options, so that its messages and the options it takes are its own.

#include <QStringList>

#include <string>

namespace telvane {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The words after the command's name, as given.
using Arguments = QStringList;

// What every command shares.
struct CommandContext {
    bool ascii = false; // --ascii: a dot is printed as "." instead of "･"
    // The last message a table routine would have shown in a box: the
    // command's error line names it.
    std::string lastMessage;
};

class Command {
public:
    virtual ~Command() = default;
    // The exit code: kExitSuccess, kExitFailure after an error line, or
    // kExitUsage after a usage error.
    virtual int run(const Arguments& args, CommandContext& context) = 0;
};

} // namespace telvane
