#pragma once
// Records every message box instead of showing it; restores the previous
// handler when it goes.

#include "Messages.h"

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
        : previous_(SetMessageHandler(
              [this](std::string_view text, std::string_view caption, MessageIcon icon) {
                  messages.push_back({std::string(text), std::string(caption), icon});
              })) {}
    ~MessageRecorder() { SetMessageHandler(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<RecordedMessage> messages;

private:
    MessageHandler previous_;
};

} // namespace telvane::test
