#pragma once
// Call signs in a received text. A word has the shape of an amateur call
// sign when it is a prefix (one or two letters, a figure and one or two
// letters, or a letter and a figure: JA-JS, 7J-7N, 8J-8N, DL, K, 3DA), the
// call area's figures and a suffix of one to six letters (JA1ABC, 7K4XYZ,
// 8J1RL, LY100RADIO), optionally after another country's prefix and a slash
// (DL/JA1ABC, KH6/JA1ABC) and before a slash and a portable or area mark
// (JA1ABC/1, /P, /M, /MM, /AM, /QRP).
//
// A listener reads one signal's words as they become final: a call sign
// after DE, or after CQ (CQ CQ TEST JA1ABC), or right after itself, is heard;
// the same call heard twice in a row is a spot, CQ when a CQ came before it
// in the same transmission. The same call of one signal is spotted again only
// after some minutes (the engine keeps one spot of a call in ten minutes
// whichever signal it came from).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvane {

bool isCallSign(std::string_view word);

class CallListener {
public:
    struct Heard {
        std::string call;
        bool spot = false; // heard twice in a row: a spot
        bool cq = false;
    };

    void reset();
    // The next final word (upper case, code page 932); `sample` is where in
    // the reception it ended.
    std::optional<Heard> word(std::string_view word, std::uint64_t sample);
    // The latest call heard; empty while none.
    const std::string& call() const { return call_; }

private:
    static constexpr std::uint64_t kSpotAgain = 11025ull * 600; // ten minutes
    std::string call_;                                          // heard last
    std::string previous_;                                      // the word before
    bool afterDe_ = false;                                      // the last word was DE
    int sinceCq_ = 1000;                                        // words since CQ
    int readsInARow_ = 0;                                       // of call_
    std::string spotted_;                                       // the call spotted last
    std::uint64_t spottedAt_ = 0;
    bool spottedOnce_ = false;
};

} // namespace telvane
