#pragma once
// telvane-cli keyd: the keying server for logging programs, in the foreground.

#include "cli/Command.h"

namespace telvane {

class KeydCommand : public Command {
public:
    static const char kUsage[];

    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
