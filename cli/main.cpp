// telvane-cli: the code table and conversion routines for scripts and checks.
// Texts are UTF-8 on the command line and in the output; a dot prints as "･"
// ("." with --ascii) and both are read as the dot.
//
// This file finds the command by its name and runs it; each command is a
// class of its own (cli/*Command.cpp).

#include "cli/Command.h"
#include "cli/DecodeCommand.h"
#include "cli/DumpCommand.h"
#include "cli/EncodeCommand.h"
#include "cli/KeydCommand.h"
#include "cli/MakeTableCommand.h"
#include "cli/Output.h"
#include "cli/PlayCommand.h"
#include "cli/PracticeCommand.h"
#include "cli/ReceiveCommand.h"
#include "cli/RenderCommand.h"
#include "cli/SkimCommand.h"
#include "cli/TableOptions.h"
#include "core/seams/Messages.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace telvane;

namespace {

template <typename Kind> std::unique_ptr<Command> make() {
    return std::make_unique<Kind>();
}

// The command of that name; none for a name no command has.
std::unique_ptr<Command> commandNamed(const QString& name) {
    static const struct {
        const char* name;
        std::unique_ptr<Command> (*make)();
    } commands[] = {
        {"encode", make<EncodeCommand>},   {"decode", make<DecodeCommand>},
        {"dump", make<DumpCommand>},       {"make-table", make<MakeTableCommand>},
        {"play", make<PlayCommand>},       {"render", make<RenderCommand>},
        {"receive", make<ReceiveCommand>}, {"skim", make<SkimCommand>},
        {"keyd", make<KeydCommand>},       {"practice", make<PracticeCommand>},
    };
    for (const auto& command : commands)
        if (name == QLatin1String(command.name))
            return command.make();
    return nullptr;
}

// Every message the table routines would show in a box is kept as the last
// message, for the command's error line, while the program runs.
class MessageCapture {
public:
    explicit MessageCapture(CommandContext& context) {
        setMessageHandler([&context](std::string_view text, std::string_view, MessageIcon) {
            context.lastMessage.assign(text);
        });
    }
    ~MessageCapture() { setMessageHandler(nullptr); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
};

// A standard descriptor that the caller closed gets one that fails every read
// or write, before anything else (Qt's own descriptors among them) can take its
// number and be read or written as the input or output.
void holdClosedStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Run before the libraries' own initialisers, as some open descriptors of
// their own when they are loaded (Hamlib's network client makes a socket pair).
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const holdDescriptorsFirst)() = holdClosedStandardDescriptors;

} // namespace

int main(int argc, char** argv) {
    holdClosedStandardDescriptors();
    QCoreApplication app(argc, argv); // the sound devices need one
    // Qt set the user's locale; the numbers of the output (JSON among them)
    // are written with a decimal point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    // A file size limit then fails the write (and the old file is kept) instead
    // of ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    CommandContext context;
    const MessageCapture messages(context);
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--ascii"))
            context.ascii = true;
        else
            args.append(arg);
    }
    if (args.isEmpty())
        return tableUsageError(QStringLiteral("a command is required"));
    if (args.front() == QLatin1String("--version")) {
        std::printf("telvane-cli %s\n", TELVANE_VERSION);
        return kExitSuccess;
    }
    if (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h")) {
        for (const char* usageText : {kTableCommandsUsage, KeydCommand::kUsage,
                                      PracticeCommand::kUsage, SkimCommand::kUsage})
            std::fputs(usageText, stdout);
        return kExitSuccess;
    }
    const std::unique_ptr<Command> command = commandNamed(args.takeFirst());
    if (!command)
        return tableUsageError(QStringLiteral("unknown command"));
    try {
        return command->run(args, context);
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
