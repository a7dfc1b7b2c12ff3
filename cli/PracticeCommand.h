#pragma once
// telvane-cli practice: a lesson of the Koch course as a WAV file, its text
// (the key) on standard output.

#include "cli/Command.h"

namespace telvane {

class PracticeCommand : public Command {
public:
    static const char kUsage[];

    int run(const Arguments& args, CommandContext& context) override;
};

} // namespace telvane
