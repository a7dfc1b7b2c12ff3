#pragma once
// telvane-cli decode: Morse to text, a line of text for each line of Morse.

#include "cli/Command.h"

namespace telvane {

class DecodeCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
