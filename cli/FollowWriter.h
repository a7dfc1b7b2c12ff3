#pragma once
// How `receive --follow` writes a text that grows with the sound. Three forms:
// - a live caption on a terminal: the final text once, and after it the
//   provisional tail, rewritten in place at every step;
// - into a pipe or file: only the final text, as it becomes final, flushed at
//   the end of each word;
// - JSON lines: {"t": seconds of sound, "final": final text added since the
//   last line, "pending": the provisional tail now}, one whenever the text
//   changed, so that every "final" and the last "pending" give the text.
// Texts are code page 932 from the decode; they are written as UTF-8.

#include "core/receive/LiveText.h"

#include <cstdio>
#include <string>

namespace telvane {

class FollowWriter {
public:
    enum class Form { Caption, Pipe, Json };

    FollowWriter(Form form, std::FILE* out) : form_(form), out_(out) {}

    // The text after `seconds` of sound.
    void step(double seconds, const LiveText::Step& step);
    // The end of the sound: `last` holds the rest of the text as final.
    void finish(double seconds, const LiveText::Step& last);

private:
    void caption(const std::string& pending);

    Form form_;
    std::FILE* out_;
    std::string line_; // the caption's final text since its last line break, UTF-8
};

} // namespace telvane
