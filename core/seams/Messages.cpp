/*
 * Passes messages, notices and questions to replaceable handlers, one held for each kind. The
 * setters swap in a new handler and return the old one, so a caller can put it back; an empty one
 * becomes the default first, so the calls always find a target. The default notice goes through
 * showMessage and so reaches whichever message handler is installed.
 */
#include "core/seams/Messages.h"

#include <cstdio>
#include <functional>
#include <utility>

namespace telvane {
namespace {

void printMessage(std::string_view text, std::string_view caption, MessageIcon) {
    // The explicit lengths matter: a string_view need not end in a zero byte.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

// A local static is built on first use, so a message during static initialisation finds its
// handler ready.
MessageHandler& currentHandler() {
    static MessageHandler handler = printMessage;
    return handler;
}

void noticeAsMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                     std::function<void()> answered) {
    showMessage(text, caption, icon);
    // Calling an empty std::function would throw.
    if (answered)
        answered();
}

NoticeHandler& currentNoticeHandler() {
    static NoticeHandler handler = noticeAsMessage;
    return handler;
}

int printQuestion(std::string_view text, std::string_view caption,
                  const std::vector<std::string>& buttons) {
    printMessage(text, caption, MessageIcon::Warning);
    // Three buttons answer 2; an empty list answers 0 rather than -1.
    return buttons.empty() ? 0 : static_cast<int>(buttons.size()) - 1;
}

QuestionHandler& currentQuestionHandler() {
    static QuestionHandler handler = printQuestion;
    return handler;
}

} // namespace

int askQuestion(std::string_view text, std::string_view caption,
                const std::vector<std::string>& buttons) {
    return currentQuestionHandler()(text, caption, buttons);
}

QuestionHandler setQuestionHandler(QuestionHandler handler) {
    if (!handler)
        handler = printQuestion;
    return std::exchange(currentQuestionHandler(), std::move(handler));
}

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
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace telvane
