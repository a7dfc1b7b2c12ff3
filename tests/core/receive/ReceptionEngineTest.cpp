// The reception engine: the sound in blocks of any size, the text the same;
// watchers told what was added and what the tail is now; the tables read once
// and the text read anew when they change.
#include "core/receive/ReceptionEngine.h"
#include "bench/TestRecording.h"
#include "core/receive/FilterDetector.h"
#include "core/receive/SquelchDetector.h"
#include "tests/support/EnglishTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace telvane;
using telvane::test::englishTable;
using Samples = std::vector<std::uint8_t>;

namespace {

// Keeps the text as a window shows it: the final part appended, the tail
// replaced.
class ShownText : public ReceptionWatcher {
public:
    void receptionChanged(const ReceptionEngine&, const ReceptionChange& change) override {
        if (change.restarted)
            final_.clear();
        final_ += change.finalAdded;
        pending_ = change.pending;
        ++changes;
        if (change.restarted)
            ++restarts;
    }
    void receptionEnded(const ReceptionEngine&) override { ended = true; }
    std::string text() const { return final_ + pending_; }
    const std::string& finalText() const { return final_; }
    int changes = 0;
    int restarts = 0;
    bool ended = false;

private:
    std::string final_;
    std::string pending_;
};

constexpr double kNoNoise = std::numeric_limits<double>::infinity();

Recording station(std::uint32_t seed, double wpm, double snr_db) {
    RecordingConditions conditions;
    conditions.seed = seed;
    conditions.wpm = wpm;
    conditions.characters = 30;
    conditions.level = 0.3;
    conditions.snr_db = snr_db;
    return makeRecording(conditions);
}

struct Reading {
    std::string text;       // as the watcher saw it
    std::string symbols;    // the detector's
    std::string engineText; // as the engine reports it
};

Reading readInBlocks(DetectorKind kind, const Samples& sound, std::size_t block,
                     std::int32_t squelch = 5) {
    ReceptionEngine engine;
    ShownText shown;
    engine.addWatcher(&shown);
    engine.setSquelchLevel(squelch);
    engine.start(kind);
    engine.setTables({englishTable(), nullptr});
    for (std::size_t at = 0; at < sound.size(); at += block)
        engine.feed(std::span(sound).subspan(at, std::min(block, sound.size() - at)));
    engine.finish();
    EXPECT_TRUE(shown.ended);
    EXPECT_EQ(engine.report().pending, "");
    return {shown.text(), engine.detector().symbolText(), engine.text()};
}

} // namespace

TEST(ReceptionEngine, TheSameSoundInBlocksOfAnySizeGivesTheSameText) {
    const Recording clean = station(3, 20, kNoNoise);
    const Recording noisy = station(4, 25, 8);
    struct Case {
        const char* name;
        DetectorKind kind;
        const Recording* recording;
        bool readsRight; // the detector reads this recording right
    };
    const Case cases[] = {
        {"squelch, clean", DetectorKind::Squelch, &clean, true},
        {"filter, clean", DetectorKind::Filter, &clean, true},
        {"filter, in noise", DetectorKind::Filter, &noisy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Samples& sound = c.recording->samples;
        const Reading whole = readInBlocks(c.kind, sound, sound.size());
        if (c.readsRight) {
            EXPECT_EQ(words(whole.text), c.recording->text);
        }
        EXPECT_EQ(whole.engineText, whole.text);
        for (const std::size_t block : {1ul, 37ul, 1050ul, 4410ul, 22050ul, 30000ul}) {
            SCOPED_TRACE(block);
            const Reading inBlocks = readInBlocks(c.kind, sound, block);
            EXPECT_EQ(inBlocks.symbols, whole.symbols);
            EXPECT_EQ(inBlocks.text, whole.text);
        }
    }
}

TEST(ReceptionEngine, TheSquelchDetectorReadsTwoSecondBuffersAsTheCaptureGaveThem) {
    // Byte for byte what the detector makes of the two-second buffers and
    // the short remainder, fed straight.
    const Recording recording = station(5, 18, kNoNoise);
    SquelchDetector direct;
    for (std::size_t at = 0; at < recording.samples.size(); at += 22050)
        direct.processBuffer(
            std::span(recording.samples)
                .subspan(at, std::min<std::size_t>(22050, recording.samples.size() - at)),
            5);
    for (const std::size_t block : {95ul, 22050ul, 50000ul}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(readInBlocks(DetectorKind::Squelch, recording.samples, block).symbols,
                  direct.symbolText());
    }
}

TEST(ReceptionEngine, FinalTextIsOnlyAddedToAndTheTailShowsBeforeTheEnd) {
    const Recording recording = station(6, 20, 25);
    ReceptionEngine engine;
    struct Watcher : ReceptionWatcher {
        void receptionChanged(const ReceptionEngine& engine,
                              const ReceptionChange& change) override {
            EXPECT_FALSE(change.restarted);
            finalText += change.finalAdded;
            // What the engine reports is what the watchers were told.
            EXPECT_EQ(engine.report().finalText, finalText);
            EXPECT_EQ(engine.report().pending, change.pending);
            if (!engine.running())
                return;
            if (!(change.finalAdded + change.pending).empty())
                textBeforeTheEnd = true;
            loudest_db = std::max(loudest_db, engine.report().strength_db);
        }
        std::string finalText;
        bool textBeforeTheEnd = false;
        double loudest_db = -200;
    } watcher;
    engine.setTables({englishTable(), nullptr});
    engine.addWatcher(&watcher);
    engine.start(DetectorKind::Filter);
    for (std::size_t at = 0; at < recording.samples.size(); at += 500)
        engine.feed(std::span(recording.samples)
                        .subspan(at, std::min<std::size_t>(500, recording.samples.size() - at)));
    EXPECT_TRUE(watcher.textBeforeTheEnd);
    EXPECT_FALSE(watcher.finalText.empty()); // final before the end, too
    const SignalReport live = engine.report();
    EXPECT_EQ(live.id, 1);
    EXPECT_NEAR(live.pitch_hz, 700, 10);
    // A tone of 0.3 of full scale is about -10 dB.
    EXPECT_NEAR(watcher.loudest_db, -10.5, 3);
    engine.finish();
    EXPECT_EQ(words(watcher.finalText), recording.text);
    const SignalReport done = engine.report();
    EXPECT_NEAR(done.wpm, 20, 2);
    EXPECT_FALSE(done.reading);
    EXPECT_EQ(words(done.finalText), recording.text);
}

TEST(ReceptionEngine, OtherTablesOrAnotherDetectorReadTheReceptionAnew) {
    const Recording recording = station(8, 20, kNoNoise);
    ReceptionEngine engine;
    ShownText shown;
    engine.addWatcher(&shown);
    engine.setSquelchLevel(5);
    engine.start(DetectorKind::Squelch);
    // Without a table nothing is decoded; the symbols still come.
    engine.feed(recording.samples);
    EXPECT_EQ(shown.text(), "");
    EXPECT_FALSE(engine.detector().symbolText().empty());
    engine.setTables({englishTable(), nullptr});
    EXPECT_EQ(shown.restarts, 1);
    engine.finish();
    EXPECT_EQ(words(shown.text()), recording.text);
    // The filter detector reads the kept sound again, remainder and all.
    engine.setDetector(DetectorKind::Filter);
    EXPECT_EQ(shown.restarts, 2);
    EXPECT_NE(dynamic_cast<const FilterDetector*>(&engine.detector()), nullptr);
    EXPECT_EQ(words(shown.text()), recording.text);
    EXPECT_EQ(shown.text(), readInBlocks(DetectorKind::Filter, recording.samples, 4000).text);
}
