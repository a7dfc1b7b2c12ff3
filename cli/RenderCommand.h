#pragma once
// telvane-cli render: what play would sound, written as a WAV file.

#include "cli/Command.h"

namespace telvane {

class RenderCommand : public Command {
public:
    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
