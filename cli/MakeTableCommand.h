#pragma once
// telvane-cli make-table: a code table built from its text source.

#include "cli/Command.h"

namespace telvane {

class MakeTableCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
