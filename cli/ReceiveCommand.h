#pragma once
// telvane-cli receive: Morse read from a recording or a stream, as symbols and
// text at the end or as a text that grows with the sound.

#include "cli/Command.h"

namespace telvane {

class ReceiveCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
