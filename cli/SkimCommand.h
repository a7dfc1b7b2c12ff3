#pragma once
// telvane-cli skim: every signal of a recording's passband read at once, as
// one line a signal at the end, as text while it comes, as JSON lines, or as
// DX-cluster spot lines.

#include "cli/Command.h"

namespace telvane {

class SkimCommand : public Command {
public:
    static const char kUsage[];

    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
