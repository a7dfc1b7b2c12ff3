#include "cli/PlayCommand.h"

#include "cli/Output.h"
#include "cli/TableSession.h"
#include "cli/TextInput.h"
#include "core/playback/MorsePlayer.h"
#include "core/seams/Wait.h"
#include "platform/audio/PulseToneOutput.h"

namespace telvane {

int PlayCommand::run(const Arguments& args, CommandContext& context) {
    TableOptions options;
    if (const auto usage = parseTableOptions(args, TableOptionSet::Sound, options))
        return *usage;
    TableSession session(context);
    if (const int code = session.open(options); code != kExitSuccess)
        return code;
    const std::unique_ptr<ToneOutput> output = makeToneOutput();
    ToneOutput& tone = *output;
    if (!tone.prepare())
        return fail(QStringLiteral("no sound output device was found"));
    ToneKey key(tone);
    // Each line is sounded as it is read; a lost sound server ends it all.
    PlaybackHooks hooks;
    hooks.stopped = [&tone] { return tone.lost(); };
    const int code = forEachText(options, [&](const QString& text) {
        if (!tone.lost())
            playMorseText(session.playedText(text, options.framing), timingForLevel(options.level),
                          key, tone, waitMilliseconds, hooks);
    });
    if (tone.lost())
        return fail(QStringLiteral("the sound output went away during the playback (the sound "
                                   "server ended); the playback stopped"));
    return finished(code);
}

} // namespace telvane
