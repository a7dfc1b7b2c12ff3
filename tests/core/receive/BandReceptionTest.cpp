// Every signal of the passband at once: each station its own row and text,
// rows that grey when a station stops and new ones when another starts, the
// text told to a watcher adding up to each row's; call signs and spots.
#include "bench/TestRecording.h"
#include "core/receive/CallSigns.h"
#include "core/receive/ReceptionEngine.h"
#include "tests/support/EnglishTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace telvane;
using telvane::test::englishTable;

namespace {

BandStation station(double pitch_hz, double wpm, double start_s, std::string text) {
    BandStation s;
    s.conditions.pitch_hz = pitch_hz;
    s.conditions.wpm = wpm;
    s.conditions.snr_db = 15;
    s.conditions.text = std::move(text);
    s.start_s = start_s;
    return s;
}

// What a band list keeps: the rows in the order they came, each row's text
// from the changes told, and the signals' activity.
class BandList : public ReceptionWatcher {
public:
    void receptionChanged(const ReceptionEngine&, const ReceptionChange& change) override {
        std::string& text = final_[change.signal];
        if (change.restarted)
            text.clear();
        text += change.finalAdded;
        pending_[change.signal] = change.pending;
    }
    void signalAdded(const ReceptionEngine& engine, int id) override {
        added.push_back({id, static_cast<double>(engine.samplesHeard()) / 11025});
    }
    void signalActivity(const ReceptionEngine& engine, int id, bool active) override {
        activity.push_back({id, active, static_cast<double>(engine.samplesHeard()) / 11025});
    }
    void spotFound(const ReceptionEngine&, const Spot& spot) override { spots.push_back(spot); }
    std::string text(int id) { return final_[id] + pending_[id]; }

    struct Added {
        int id;
        double at_s;
    };
    struct Activity {
        int id;
        bool active;
        double at_s;
    };
    std::vector<Added> added;
    std::vector<Activity> activity;
    std::vector<Spot> spots;

private:
    std::map<int, std::string> final_, pending_;
};

// The band read as the receive window reads it: in the live blocks, the
// sound fed as a capture gives it.
void read(ReceptionEngine& engine, const Band& band, BandList& list) {
    engine.addWatcher(&list);
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Squelch); // the band is read with the filter detector regardless
    engine.setTables({englishTable(), nullptr});
    for (std::size_t at = 0; at < band.samples.size(); at += 441)
        engine.feed(std::span(band.samples)
                        .subspan(at, std::min<std::size_t>(441, band.samples.size() - at)));
    engine.finish();
}

std::optional<std::size_t> rowNear(const ReceptionEngine& engine, double pitch_hz) {
    for (std::size_t i = 0; i < engine.signalCount(); ++i)
        if (std::abs(engine.report(i).pitch_hz - pitch_hz) < 10)
            return i;
    return std::nullopt;
}

TEST(BandReception, ThreeStationsEachReadAsSentInARowOfItsOwn) {
    const Band band = makeBand({station(620, 18, 0.5, "CQ CQ DE JA1ABC JA1ABC K"),
                                station(1240, 26, 1.5, "DE DL2ABC/P DL2ABC/P 5NN TU"),
                                station(1900, 22, 0.2, "QTH TOKYO NAME TARO 73")},
                               3, 8, 1);
    ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
    BandList list;
    read(engine, band, list);
    ASSERT_EQ(engine.signalCount(), 3u);
    const double pitches[] = {620, 1240, 1900};
    for (std::size_t s = 0; s < 3; ++s) {
        const auto row = rowNear(engine, pitches[s]);
        ASSERT_TRUE(row) << pitches[s] << " Hz";
        const SignalReport report = engine.report(*row);
        EXPECT_EQ(words(report.finalText), band.stations[s].text);
        EXPECT_EQ(report.pending, "");
        // The watcher's text adds up to the row's.
        EXPECT_EQ(words(list.text(report.id)), band.stations[s].text);
        EXPECT_GT(report.snr_db, 5);
        EXPECT_NEAR(report.wpm, (s == 0 ? 18 : s == 1 ? 26 : 22), 2.5);
    }
    // The calls heard, and the two spots: each read twice in a row.
    EXPECT_EQ(engine.report(*rowNear(engine, 620)).callSign, "JA1ABC");
    EXPECT_EQ(engine.report(*rowNear(engine, 1240)).callSign, "DL2ABC/P");
    EXPECT_EQ(engine.report(*rowNear(engine, 1900)).callSign, "");
    ASSERT_EQ(engine.spots().size(), 2u);
    ASSERT_EQ(list.spots.size(), 2u);
    std::map<std::string, Spot> spots;
    for (const Spot& spot : engine.spots())
        spots[spot.call] = spot;
    ASSERT_TRUE(spots.count("JA1ABC") && spots.count("DL2ABC/P"));
    EXPECT_TRUE(spots["JA1ABC"].cq);
    EXPECT_FALSE(spots["DL2ABC/P"].cq);
    EXPECT_NEAR(spots["JA1ABC"].pitch_hz, 620, 10);
    EXPECT_NEAR(spots["DL2ABC/P"].wpm, 26, 2.5);
    EXPECT_EQ(spots["JA1ABC"].signal, engine.report(*rowNear(engine, 620)).id);
}

TEST(BandReception, AStationThatStopsGreysAndANewOneGetsARowOfItsOwn) {
    // The first stops at about 9 s; the second starts at 24 s, elsewhere.
    const Band band = makeBand({station(700, 20, 0.5, "CQ CQ DE JH1XYZ JH1XYZ K"),
                                station(1500, 24, 24, "QRZ DE 7K4ABC K")},
                               3, 32, 2);
    ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
    BandList list;
    read(engine, band, list);
    ASSERT_EQ(list.added.size(), 2u);
    const int first = list.added[0].id, second = list.added[1].id;
    EXPECT_NE(first, second);
    EXPECT_LT(list.added[1].at_s, 28);
    // The first greyed before the second came, and stayed grey.
    ASSERT_FALSE(list.activity.empty());
    EXPECT_EQ(list.activity.front().id, first);
    EXPECT_FALSE(list.activity.front().active);
    EXPECT_LT(list.activity.front().at_s, list.added[1].at_s);
    ASSERT_EQ(engine.signalCount(), 2u);
    EXPECT_FALSE(engine.report(*engine.indexOf(first)).active);
    EXPECT_TRUE(engine.report(*engine.indexOf(second)).active);
    EXPECT_EQ(words(engine.report(*engine.indexOf(first)).finalText), band.stations[0].text);
    EXPECT_EQ(words(engine.report(*engine.indexOf(second)).finalText), band.stations[1].text);
    EXPECT_FALSE(engine.indexOf(second + 1));
}

TEST(BandReception, DigitalSilenceAfterAStationLeavesItsStrengthAsItWas) {
    // A receiver muted, or a stream that ends in silence: nothing of the band
    // is left to measure the station's distance over the noise by.
    Band band = makeBand({station(900, 20, 0.5, "CQ DE JA1ABC K")}, 3, 8, 3);
    ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
    BandList list;
    engine.addWatcher(&list);
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Filter);
    engine.setTables({englishTable(), nullptr});
    engine.feed(band.samples);
    ASSERT_EQ(engine.signalCount(), 1u);
    const double heard = engine.report(0).snr_db;
    EXPECT_NEAR(heard, 15, 8);
    const std::vector<std::uint8_t> silence(11025 * 10, 128);
    for (std::size_t at = 0; at < silence.size(); at += 441)
        engine.feed(std::span(silence).subspan(at, 441));
    EXPECT_NEAR(engine.report(0).snr_db, heard, 3);
    EXPECT_FALSE(engine.report(0).active);
}

TEST(BandReception, NoiseAloneGivesNoRowAndTheOneSignalScopeStaysAsItWas) {
    RecordingConditions noise;
    noise.text = "E";
    noise.level = 0.001; // a tone far under the noise: noise alone
    noise.snr_db = -40;
    noise.lead_s = 20;
    const Recording recording = makeRecording(noise);
    ReceptionEngine engine(ReceptionEngine::Options{.keepAudio = false});
    engine.setScope(ReceptionScope::WholeBand);
    engine.start(DetectorKind::Filter);
    engine.setTables({englishTable(), nullptr});
    engine.feed(recording.samples);
    engine.finish();
    EXPECT_EQ(engine.signalCount(), 0u);
    // Back to one signal: a new start reads as before, one signal of id 1.
    engine.setScope(ReceptionScope::OneSignal);
    engine.start(DetectorKind::Filter);
    EXPECT_EQ(engine.signalCount(), 1u);
    EXPECT_EQ(engine.report(0).id, 1);
}

TEST(CallSigns, ShapesOfAmateurCalls) {
    const struct {
        const char* word;
        bool call;
    } cases[] = {
        {"JA1ABC", true},      {"JH1XYZ", true},        {"JS3CGH", true},    {"7K4XYZ", true},
        {"7N2ABC", true},      {"8J1RL", true},         {"8N3YRA", true},    {"JA1ABC/1", true},
        {"JA1ABC/P", true},    {"JA1ABC/QRP", true},    {"DL/JA1ABC", true}, {"KH6/JA1ABC", true},
        {"DL/JA1ABC/P", true}, {"DL2IQ/P", true},       {"K4KUS", true},     {"W1AW", true},
        {"N1M", true},         {"3DA0RU", true},        {"E73ABC", true},    {"LY100RADIO", true},
        {"TM13COL", true},     {"EV81OB", true},        {"5NN", false},      {"599", false},
        {"73", false},         {"CQ", false},           {"TEST", false},     {"1TTW", false},
        {"B4", false},         {"40M", false},          {"QSO", false},      {"JA1ABC/", false},
        {"/JA1ABC", false},    {"JA1ABC/P/P/P", false}, {"", false},         {"JA1", false},
        {"ja1abc", false},     {"JA1ABC1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isCallSign(c.word), c.call) << c.word;
}

TEST(CallSigns, ACallHeardTwiceInARowIsASpot) {
    const struct {
        const char* text;
        const char* heard; // the call heard last
        const char* spot;  // the call spotted, or ""
        bool cq;
    } cases[] = {
        {"CQ CQ DE JA1ABC JA1ABC K", "JA1ABC", "JA1ABC", true},
        {"CQ TEST JA1ABC TEST CQ TEST JA1ABC TEST", "JA1ABC", "JA1ABC", true},
        {"CQ JA1ABC", "JA1ABC", "", true},        // once only
        {"OM6VF OM6VF", "OM6VF", "OM6VF", false}, // a caller's call, twice
        {"DE DL2ABC/P K DE DL2ABC/P K", "DL2ABC/P", "DL2ABC/P", false},
        {"EA2ESK 5NN TU", "", "", false},                       // a call worked, not the sender's
        {"DE JA1ABC DE JA1XYZ DE JA1ABC", "JA1ABC", "", false}, // not in a row
        {"DE 5NN 5NN", "", "", false},
    };
    for (const auto& c : cases) {
        CallListener listener;
        std::string spotted;
        bool cq = false;
        std::string text = c.text;
        std::size_t at = 0;
        while (at <= text.size()) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (const auto heard = listener.word(text.substr(at, end - at), at);
                heard && heard->spot) {
                spotted = heard->call;
                cq = heard->cq;
            }
            at = end + 1;
        }
        EXPECT_EQ(listener.call(), c.heard) << c.text;
        EXPECT_EQ(spotted, c.spot) << c.text;
        if (!spotted.empty()) {
            EXPECT_EQ(cq, c.cq) << c.text;
        }
    }
}

} // namespace
