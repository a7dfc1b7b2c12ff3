#pragma once
// Records every message box instead of showing it; restores the previous
// handlers when it goes.

#include "core/seams/Messages.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace telvane::test {

struct RecordedMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
    bool operator==(const RecordedMessage&) const = default;
};

class MessageRecorder {
public:
    MessageRecorder()
        : previous_(setMessageHandler(
              [this](std::string_view text, std::string_view caption, MessageIcon icon) {
                  messages.push_back({std::string(text), std::string(caption), icon});
                  ++openBoxes;
                  mostOpenBoxes = std::max(mostOpenBoxes, openBoxes);
                  if (whileOpen)
                      whileOpen();
                  --openBoxes;
              })),
          previousNotice_(
              setNoticeHandler([this](std::string_view text, std::string_view caption,
                                      MessageIcon icon, std::function<void()> answered) {
                  messages.push_back({std::string(text), std::string(caption), icon});
                  openNotices.push_back(std::move(answered));
              })),
          previousQuestion_(setQuestionHandler([this](std::string_view text, std::string_view,
                                                      const std::vector<std::string>& buttons) {
              questions.emplace_back(text);
              if (questionAnswers.empty())
                  return static_cast<int>(buttons.size()) - 1; // closed: the cancelling one
              const int answer = questionAnswers.front();
              questionAnswers.pop_front();
              return answer;
          })) {}
    ~MessageRecorder() {
        setQuestionHandler(previousQuestion_);
        setNoticeHandler(previousNotice_);
        setMessageHandler(previous_);
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The user answers the boxes that do not hold up their callers (showNotice).
    void answerNotices() {
        std::vector<std::function<void()>> answers = std::move(openNotices);
        openNotices.clear();
        for (const auto& answered : answers)
            if (answered)
                answered();
    }

    std::vector<RecordedMessage> messages;
    // A modal box runs an event loop until it is answered; when set, this runs
    // while each recorded box is open (see BoxEventLoop.h).
    std::function<void()> whileOpen;
    int openBoxes = 0;                              // modal boxes open now
    int mostOpenBoxes = 0;                          // the most modal boxes open at once
    std::vector<std::function<void()>> openNotices; // notices not answered yet
    std::vector<std::string> questions;             // the questions asked, in order
    std::deque<int> questionAnswers; // the buttons chosen, in order; then the last one

private:
    MessageHandler previous_;
    NoticeHandler previousNotice_;
    QuestionHandler previousQuestion_;
};

} // namespace telvane::test
