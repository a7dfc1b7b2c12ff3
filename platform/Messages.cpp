#include "Messages.h"

#include <cstdio>
#include <utility>

namespace telvane {
namespace {

void PrintMessage(std::string_view text, std::string_view caption, MessageIcon) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

MessageHandler& CurrentHandler() {
    static MessageHandler handler = PrintMessage;
    return handler;
}

} // namespace

void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
    CurrentHandler()(text, caption, icon);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    if (!handler)
        handler = PrintMessage;
    return std::exchange(CurrentHandler(), std::move(handler));
}

} // namespace telvane
