#include "core/receive/CallSigns.h"

#include <cctype>

namespace telvane {
namespace {

bool letter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool figure(char c) {
    return c >= '0' && c <= '9';
}

// A call without slashes: prefix, figures, suffix.
bool baseCall(std::string_view word) {
    if (word.size() < 3 || word.size() > 12)
        return false;
    std::size_t at = 0;
    // The prefix: up to three characters before the call area's figures, not
    // all figures, at most one figure and that one first or second.
    std::size_t letters = 0;
    if (figure(word[0])) {
        // A figure and one or two letters (7J, 3DA).
        at = 1;
        while (at < word.size() && letter(word[at]) && letters < 2) {
            ++at;
            ++letters;
        }
        if (letters == 0)
            return false;
    } else {
        while (at < word.size() && letter(word[at]) && letters < 2) {
            ++at;
            ++letters;
        }
        if (letters == 0)
            return false;
        // A letter and a figure (E7, 9A is above): the figure is part of the
        // prefix only when more figures follow it.
        if (letters == 1 && at + 1 < word.size() && figure(word[at]) && figure(word[at + 1]) &&
            at + 2 < word.size() && letter(word[at + 2]))
            ++at;
    }
    std::size_t figures = 0;
    while (at < word.size() && figure(word[at])) {
        ++at;
        ++figures;
    }
    if (figures == 0 || figures > 4)
        return false;
    std::size_t suffix = 0;
    while (at < word.size() && letter(word[at])) {
        ++at;
        ++suffix;
    }
    return at == word.size() && suffix >= 1 && suffix <= 6;
}

// Another country's prefix before a slash: letters and figures, a letter among them.
bool slashPrefix(std::string_view part) {
    if (part.empty() || part.size() > 4)
        return false;
    bool anyLetter = false;
    for (char c : part) {
        if (!letter(c) && !figure(c))
            return false;
        anyLetter = anyLetter || letter(c);
    }
    return anyLetter;
}

// After a slash: an area figure, or P, M, MM, AM, A, QRP and the like.
bool slashSuffix(std::string_view part) {
    if (part.size() == 1)
        return figure(part[0]) || letter(part[0]);
    return part == "MM" || part == "AM" || part == "QRP" || part == "QRPP";
}

bool cqWord(std::string_view word) {
    return word == "CQ";
}

// Words that may stand between CQ and the call: CQ TEST, CQ DX, CQ JA.
bool cqModifier(std::string_view word) {
    return word == "TEST" || word == "DX" || word == "CONTEST" || word == "JA" || word == "NA" ||
           word == "EU" || word == "AS" || word == "POTA" || word == "SOTA" || word == "FD" ||
           word == "QRP";
}

} // namespace

bool isCallSign(std::string_view word) {
    const std::size_t first = word.find('/');
    if (first == std::string_view::npos)
        return baseCall(word);
    const std::size_t second = word.find('/', first + 1);
    if (second != std::string_view::npos) {
        // DL/JA1ABC/P
        if (word.find('/', second + 1) != std::string_view::npos)
            return false;
        return slashPrefix(word.substr(0, first)) &&
               baseCall(word.substr(first + 1, second - first - 1)) &&
               slashSuffix(word.substr(second + 1));
    }
    const std::string_view before = word.substr(0, first), after = word.substr(first + 1);
    if (baseCall(before) && slashSuffix(after))
        return true;
    return slashPrefix(before) && baseCall(after);
}

void CallListener::reset() {
    *this = CallListener();
}

std::optional<CallListener::Heard> CallListener::word(std::string_view word, std::uint64_t sample) {
    std::optional<Heard> heard;
    const bool call = isCallSign(word);
    const bool cqBefore = sinceCq_ <= 6;
    const bool inPlace = afterDe_ || (sinceCq_ <= 3 && !cqWord(word)) || word == previous_ ||
                         (readsInARow_ > 0 && word == call_);
    if (call && inPlace) {
        if (word == call_)
            ++readsInARow_;
        else
            readsInARow_ = word == previous_ ? 2 : 1; // the word before was the first read
        call_.assign(word);
        heard = Heard{call_, false, cqBefore};
        if (readsInARow_ >= 2 &&
            (!spottedOnce_ || spotted_ != call_ || sample - spottedAt_ >= kSpotAgain)) {
            heard->spot = true;
            spotted_ = call_;
            spottedAt_ = sample;
            spottedOnce_ = true;
        }
    } else if (call && word != call_) {
        readsInARow_ = 0; // another call between: the next read starts anew
    }
    afterDe_ = word == "DE";
    if (cqWord(word))
        sinceCq_ = 0;
    else if (!cqModifier(word) || sinceCq_ > 3)
        ++sinceCq_;
    previous_.assign(word);
    return heard;
}

} // namespace telvane
