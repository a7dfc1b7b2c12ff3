#include "cli/FollowWriter.h"

#include "cli/Output.h"

#include <QString>

namespace telvane {
namespace {

constexpr qsizetype kCaptionWidth = 72; // a caption line is broken at a word after this

} // namespace

void FollowWriter::step(double seconds, const LiveText::Step& step) {
    if (!step.changed)
        return;
    const std::string added = utf8(step.finalAdded);
    switch (form_) {
    case Form::Json:
        std::fprintf(out_, "{\"t\": %.2f, \"final\": %s, \"pending\": %s}\n", seconds,
                     jsonString(added).c_str(), jsonString(utf8(step.pending)).c_str());
        std::fflush(out_);
        break;
    case Form::Pipe:
        if (added.empty())
            break;
        std::fwrite(added.data(), 1, added.size(), out_);
        if (added.find(' ') != std::string::npos)
            std::fflush(out_); // a word is complete
        break;
    case Form::Caption:
        line_ += added;
        caption(utf8(step.pending));
        break;
    }
}

void FollowWriter::caption(const std::string& pending) {
    // A long line is ended at its last space; its rest starts the next one.
    const QString line = QString::fromStdString(line_);
    if (line.size() > kCaptionWidth) {
        const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
        if (space > 0) {
            const std::string head = line.left(space).toStdString();
            std::fprintf(out_, "\r%s\x1b[K\n", head.c_str());
            line_ = line.mid(space + 1).toStdString();
        }
    }
    // Back to the start of the line, the line anew, the rest of it cleared.
    std::fprintf(out_, "\r%s%s\x1b[K", line_.c_str(), pending.c_str());
    std::fflush(out_);
}

void FollowWriter::finish(double seconds, const LiveText::Step& last) {
    switch (form_) {
    case Form::Json:
        if (last.changed)
            step(seconds, last);
        break;
    case Form::Pipe:
        step(seconds, last);
        std::fputc('\n', out_);
        std::fflush(out_);
        break;
    case Form::Caption:
        line_ += utf8(last.finalAdded);
        caption(std::string());
        std::fputc('\n', out_);
        std::fflush(out_);
        break;
    }
}

} // namespace telvane
