#pragma once
// Every message box of the program goes through showMessage. The core calls it
// without knowing about windows; the GUI installs a handler that shows a modal
// box, the command-line tool one that prints, and tests one that records.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace telvane {

enum class MessageIcon { Warning, Error, Information };

// Texts and captions are UTF-8.
using MessageHandler =
    std::function<void(std::string_view text, std::string_view caption, MessageIcon icon)>;

void showMessage(std::string_view text, std::string_view caption, MessageIcon icon);

// Installs a handler and returns the previous one. An empty handler restores the
// default, which writes the message to stderr.
MessageHandler setMessageHandler(MessageHandler handler);

// A box that does not hold up its caller: the call returns at once, the other
// windows stay usable while it shows, and `answered` runs when the user has
// answered it. For warnings that a running capture raises again and again.
using NoticeHandler = std::function<void(std::string_view text, std::string_view caption,
                                         MessageIcon icon, std::function<void()> answered)>;

void showNotice(std::string_view text, std::string_view caption, MessageIcon icon,
                std::function<void()> answered);

// Installs a handler and returns the previous one. An empty handler restores the
// default: the message through showMessage, answered when that returns.
NoticeHandler setNoticeHandler(NoticeHandler handler);

// A question with a row of buttons (UTF-8 captions, the last one cancels):
// the answer is the index of the button chosen, and the last one when the box
// is closed without a choice.
using QuestionHandler = std::function<int(std::string_view text, std::string_view caption,
                                          const std::vector<std::string>& buttons)>;

int askQuestion(std::string_view text, std::string_view caption,
                const std::vector<std::string>& buttons);

// Installs a handler and returns the previous one. An empty handler restores the
// default, which writes the question to stderr and answers with the last button.
QuestionHandler setQuestionHandler(QuestionHandler handler);

// The caption of the program's own boxes.
inline constexpr std::string_view kAppCaption = "Telvane";

} // namespace telvane
