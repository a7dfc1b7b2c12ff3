/*
 * Encodes text as Morse and saves its sound as a WAV file. The options are parsed, the session
 * opens the table, and the texts from the command line, a file or standard input are joined into
 * one string of symbols. That string is rendered piece by piece into the writer, whose commit
 * comes last, once the pieces are all written.
 */
#include "cli/RenderCommand.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "cli/TableSession.h"
#include "cli/TextInput.h"
#include "core/playback/MorsePlayer.h"
#include "core/playback/MorseRender.h"
#include "core/sound/WavFile.h"

#include <algorithm>
#include <span>
#include <vector>

namespace telvane {

int RenderCommand::run(const Arguments& args, CommandContext& context) {
    TableOptions options;
    if (const auto usage = parseTableOptions(args, TableOptionSet::SoundFile, options))
        return *usage;
    TableSession session(context);
    if (const int code = session.open(options); code != kExitSuccess)
        return code;
    // Writing the WAV file over the table would lose the table.
    if (sameFile(options.table, options.output))
        return fail(QStringLiteral("%1 is the table itself; the WAV file needs another file")
                        .arg(options.output));
    // Lines read one after another are sounded one after another.
    std::string played;
    const int code = forEachText(options, [&](const QString& text) {
        // The blank goes in only once something is there, so a first text that encodes to nothing
        // leaves no leading blank.
        if (!played.empty())
            played += ' ';
        played += session.playedText(text, options.framing);
    });
    if (code != kExitSuccess)
        return code;
    // Written a piece at a time: a long text never has all its samples in memory.
    const PlaybackRendering rendering(played, timingForLevel(options.level));
    WavFileWriter writer;
    std::vector<std::uint8_t> piece(std::size_t(1) << 20);
    bool written = writer.begin(nativePath(options.output), rendering.sampleCount());
    // begin() was told the full count, so the pieces must add up to it: 2,500,000 samples go out
    // as two pieces of 1,048,576 and one of 402,848.
    for (std::uint64_t at = 0; written && at < rendering.sampleCount(); at += piece.size()) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(piece.size(), rendering.sampleCount() - at));
        rendering.render(at, std::span(piece.data(), count));
        written = writer.write(piece.data(), count);
    }
    if (!written || !writer.commit())
        return fail(
            QStringLiteral("cannot write %1 (%2); an old file of that name is kept as it was")
                .arg(options.output, QString::fromStdString(writer.error())));
    return finished(kExitSuccess);
}

} // namespace telvane
