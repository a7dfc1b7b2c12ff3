#pragma once
// telvane-cli dump: the signs and entries of a table, a line each.

#include "cli/Command.h"

namespace telvane {

class DumpCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
