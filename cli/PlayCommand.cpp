#include "cli/PlayCommand.h"

#include "cli/Output.h"
#include "cli/TableSession.h"
#include "cli/TextInput.h"
#include "core/playback/MorsePlayer.h"
#include "core/playback/PlannedTone.h"
#include "core/seams/Wait.h"
#include "platform/audio/PulseToneOutput.h"

#include <chrono>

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
    // Each line is sounded as it is read; a lost sound server ends it all.
    PlaybackHooks hooks;
    hooks.stopped = [&tone] { return tone.lost(); };
    const int code = forEachText(options, [&](const QString& text) {
        if (tone.lost())
            return;
        const std::string played = session.playedText(text, options.framing);
        const PlaybackTiming timing = timingForLevel(options.level);
        if (!tone.keysAhead()) {
            ToneKey key(tone);
            playMorseText(played, timing, key, tone, waitMilliseconds, hooks);
            return;
        }
        // Each edge handed over ahead with its time, so a busy machine that
        // wakes this thread late moves none.
        PlannedTone plan(tone, ToneOutput::Clock::now(), waitMilliseconds);
        ToneKey key(plan);
        if (playMorseText(played, timing, key, plan, plan.waits(), hooks))
            plan.finish();
        else
            plan.abort();
    });
    // What was handed over sounds the output's latency after its time: the
    // process waits for it before its end closes the stream.
    if (!tone.lost())
        waitMilliseconds(static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(tone.soundDelay()).count()));
    if (tone.lost())
        return fail(QStringLiteral("the sound output went away during the playback (the sound "
                                   "server ended); the playback stopped"));
    return finished(code);
}

} // namespace telvane
