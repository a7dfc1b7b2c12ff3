#pragma once
// telvane-cli encode: text to Morse, a line of Morse for each text.

#include "cli/Command.h"

namespace telvane {

class EncodeCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
