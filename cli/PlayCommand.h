#pragma once
// telvane-cli play: the Morse of a text sounded through the sound card.

#include "cli/Command.h"

namespace telvane {

class PlayCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
