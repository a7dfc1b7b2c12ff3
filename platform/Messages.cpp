#include "Messages.h"

#include <cstdio>
#include <functional>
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

void NoticeAsMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                     std::function<void()> answered) {
    ShowMessage(text, caption, icon);
    if (answered)
        answered();
}

NoticeHandler& CurrentNoticeHandler() {
    static NoticeHandler handler = NoticeAsMessage;
    return handler;
}

} // namespace

void ShowNotice(std::string_view text, std::string_view caption, MessageIcon icon,
                std::function<void()> answered) {
    CurrentNoticeHandler()(text, caption, icon, std::move(answered));
}

NoticeHandler SetNoticeHandler(NoticeHandler handler) {
    if (!handler)
        handler = NoticeAsMessage;
    return std::exchange(CurrentNoticeHandler(), std::move(handler));
}

void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
    CurrentHandler()(text, caption, icon);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    if (!handler)
        handler = PrintMessage;
    return std::exchange(CurrentHandler(), std::move(handler));
}

} // namespace telvane
