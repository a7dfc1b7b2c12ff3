/*
 * Routes messages and notices through two replaceable handlers, so callers need no user interface.
 * By default a message goes to stderr, and a notice is shown as a message and then answered at
 * once.
 */
#include "Messages.h"

#include <cstdio>
#include <functional>
#include <utility>

namespace telvane {
namespace {

void printMessage(std::string_view text, std::string_view caption, MessageIcon) {
    // The views need not end in a zero byte, so the lengths are passed as precisions.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

MessageHandler& currentHandler() {
    // Held inside a function so that it is constructed at first use, even when that comes from
    // another static initializer.
    static MessageHandler handler = printMessage;
    return handler;
}

void noticeAsMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                     std::function<void()> answered) {
    // Goes through the current message handler, so replacing that one alone also redirects
    // notices.
    showMessage(text, caption, icon);
    if (answered)
        answered();
}

NoticeHandler& currentNoticeHandler() {
    static NoticeHandler handler = noticeAsMessage;
    return handler;
}

} // namespace

void showNotice(std::string_view text, std::string_view caption, MessageIcon icon,
                std::function<void()> answered) {
    currentNoticeHandler()(text, caption, icon, std::move(answered));
}

NoticeHandler setNoticeHandler(NoticeHandler handler) {
    if (!handler)
        handler = noticeAsMessage;
    return std::exchange(currentNoticeHandler(), std::move(handler));
}

void showMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
    currentHandler()(text, caption, icon);
}

MessageHandler setMessageHandler(MessageHandler handler) {
    if (!handler)
        handler = printMessage;
    // The previous handler is returned, so a caller can put it back afterwards.
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace telvane
