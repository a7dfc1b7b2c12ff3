#include "cli/ReceiveCommand.h"

#include "cli/FollowWriter.h"
#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "cli/TableSession.h"
#include "core/codetable/LoadedTable.h"
#include "core/receive/LiveText.h"
#include "core/receive/ReceptionEngine.h"
#include "core/sound/WavCaptureReader.h"
#include "platform/cp932/Cp932Codec.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace telvane {
namespace {

// Writes the text as the engine tells it, for --follow.
class Follower : public ReceptionWatcher {
public:
    Follower(const TableOptions& options, FollowWriter& writer)
        : options_(options), writer_(writer),
          // The squelch detector's text is not final before the end: it keeps
          // its two-second lines, unless JSON lines are asked for.
          live_(options.follow && (options.detector == DetectorKind::Filter || options.json)) {}

    void receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) override {
        if (!options_.follow)
            return;
        if (live_) {
            const LiveText::Step step{change.finalAdded, change.pending, change.textChanged};
            const double seconds = static_cast<double>(engine.samplesHeard()) / 11025;
            if (engine.running())
                writer_.step(seconds, step);
            else
                writer_.finish(seconds, step);
        } else {
            // The whole text after every two seconds, and the remainder's.
            std::string text = engine.text();
            if (engine.running() || text != printed_) {
                print(fromCp932(text));
                std::fflush(stdout);
            }
            printed_ = std::move(text);
        }
    }

private:
    const TableOptions& options_;
    FollowWriter& writer_;
    const bool live_;
    std::string printed_;
};

FollowWriter::Form followForm(const TableOptions& options) {
    if (options.json)
        return FollowWriter::Form::Json;
    return ::isatty(STDOUT_FILENO) ? FollowWriter::Form::Caption : FollowWriter::Form::Pipe;
}

// Reads the recording to its end with the engine.
int receive(const TableOptions& options, CommandContext& context) {
    if (options.words.size() != 1)
        return tableUsageError(QStringLiteral("receive takes one WAV file"));
    const QString& name = options.words.front();
    QString problem;
    const int fd = openFileOrStandardInput(name, problem);
    if (fd < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(name, problem));
    const InputCloser closer(fd);
    FdByteSource source(fd);
    WavCaptureReader reader(source);
    if (!reader.readHeader())
        return fail(QStringLiteral("%1: %2").arg(name, QString::fromStdString(reader.error())));
    TableSession session(context);
    if (const int code = session.open(options); code != kExitSuccess)
        return code;
    if (options.pitch_hz) {
        // The tone must lie below the recording's upper limit.
        const double highest = 0.45 * reader.format().rate_hz;
        if (*options.pitch_hz > highest)
            return fail(QStringLiteral("%1: --pitch %2 Hz lies above %3 Hz, the highest tone of a "
                                       "recording at %4 samples a second")
                            .arg(name)
                            .arg(*options.pitch_hz)
                            .arg(highest)
                            .arg(reader.format().rate_hz));
    }
    // The table read whole once, as the engine reads with it.
    auto table = std::make_shared<LoadedTable>();
    if (!table->load(nativePath(options.table)))
        return session.tableError(options.table);
    // The same engine as the receive window's, without keeping the sound: a
    // stream may go on for hours.
    ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
    engine.setSquelchLevel(options.squelch);
    engine.setLockedPitch(options.pitch_hz);
    engine.start(options.detector);
    engine.setTables({table, session.switchTable()});
    FollowWriter writer(followForm(options), stdout);
    Follower follower(options, writer);
    engine.addWatcher(&follower);
    // Followed, the sound is taken as it arrives; else in two-second buffers.
    std::vector<std::uint8_t> buffer;
    while (options.follow ? reader.nextArrived(buffer) : reader.nextBuffer(buffer)) {
        engine.feed(buffer);
        if (options.follow && outputFailed(false))
            return kExitFailure; // a reader gone: no use reading on
    }
    engine.finish();
    if (!reader.error().empty())
        std::fprintf(stderr, "telvane-cli: %s: %s; decoded what was read\n",
                     name.toUtf8().constData(), reader.error().c_str());
    else if (reader.truncated())
        std::fprintf(stderr, "telvane-cli: %s is truncated: decoded what is there\n",
                     name.toUtf8().constData());
    if (!options.follow) {
        printSymbols(engine.detector().symbolText(), context.ascii);
        print(fromCp932(engine.text()));
    }
    return kExitSuccess;
}

} // namespace

int ReceiveCommand::run(const Arguments& args, CommandContext& context) {
    TableOptions options;
    if (const auto usage = parseTableOptions(args, TableOptionSet::Reception, options))
        return *usage;
    return finished(receive(options, context));
}

} // namespace telvane
