#include "core/receive/FilterDetector.h"
#include "bench/TestRecording.h"
#include "core/codetable/CodeRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace telvane;
using Samples = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t kBuffer = 22050;

std::string heard(KeyingDetector& detector, const Samples& samples, std::size_t piece = kBuffer) {
    for (std::size_t at = 0; at < samples.size(); at += piece)
        detector.processBuffer(std::span(samples).subspan(at, std::min(piece, samples.size() - at)),
                               0);
    return readSymbols(detector.symbolText());
}

std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The letters of a text, its spaces left out.
std::size_t lettersIn(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

struct ReadCase {
    const char* name;
    RecordingConditions conditions;
    double silenceBefore_s = 0; // the input is exactly 128 before the recording
};

RecordingConditions conditionsFor(std::uint32_t seed, auto change) {
    RecordingConditions conditions;
    conditions.seed = seed;
    conditions.characters = 40;
    change(conditions);
    return conditions;
}

// Slow fading (QSB): the level swings by `depth_db` over a few seconds.
RecordingConditions slowFading(std::uint32_t seed, std::size_t characters, double depth_db,
                               double snr_db = std::numeric_limits<double>::infinity()) {
    return conditionsFor(seed, [&](RecordingConditions& s) {
        s.characters = characters;
        if (std::isfinite(snr_db)) {
            s.snr_db = snr_db;
            s.level = 0.1;
        }
        s.fadeDepth_db = depth_db;
        s.fadeRate_hz = 0.2;
    });
}

} // namespace

TEST(FilterDetector, ReadsRecordingsExactlyWithNothingSet) {
    const ReadCase cases[] = {
        {"clean, 20 WPM", conditionsFor(1, [](RecordingConditions&) {})},
        {"+5 dB and 10 % jitter", conditionsFor(2,
                                                [](RecordingConditions& s) {
                                                    s.snr_db = 5;
                                                    s.jitter = 0.1;
                                                    s.level = 0.1;
                                                })},
        {"-3 dB", conditionsFor(3,
                                [](RecordingConditions& s) {
                                    s.snr_db = -3;
                                    s.level = 0.1;
                                })},
        {"faint, high and fast", conditionsFor(4,
                                               [](RecordingConditions& s) {
                                                   s.level = 0.02;
                                                   s.pitch_hz = 1500;
                                                   s.wpm = 35;
                                               })},
        {"Farnsworth after a carrier", conditionsFor(5,
                                                     [](RecordingConditions& s) {
                                                         s.farnsworthWpm = 10;
                                                         s.carrierBefore_s = 1;
                                                     })},
        {"no silence around the text",
         conditionsFor(10, [](RecordingConditions& s) { s.lead_s = 0.02; })},
        {"noise starting after digital silence",
         conditionsFor(12,
                       [](RecordingConditions& s) {
                           s.snr_db = 5;
                           s.level = 0.1;
                       }),
         1.3},
        {"slowing down", conditionsFor(6,
                                       [](RecordingConditions& s) {
                                           s.wpm = 30;
                                           s.wpmAfter = 15;
                                       })},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording recording = makeRecording(c.conditions);
        Samples input(static_cast<std::size_t>(c.silenceBefore_s * 11025), 128);
        input.insert(input.end(), recording.samples.begin(), recording.samples.end());
        FilterDetector detector;
        EXPECT_EQ(trimmed(heard(detector, input)), recording.text);
    }
}

TEST(FilterDetector, TheTextDoesNotDependOnTheBuffers) {
    const Recording recording = makeRecording(conditionsFor(7, [](RecordingConditions& s) {
        s.snr_db = 3;
        s.level = 0.1;
        s.jitter = 0.15;
    }));
    FilterDetector whole;
    whole.processBuffer(recording.samples, 0);
    for (std::size_t piece : {kBuffer, std::size_t{1000}, std::size_t{7777}}) {
        SCOPED_TRACE(piece);
        FilterDetector buffered;
        heard(buffered, recording.samples, piece);
        EXPECT_EQ(buffered.symbolText(), whole.symbolText());
        EXPECT_EQ(buffered.markSpans(), whole.markSpans());
    }
}

TEST(FilterDetector, OnlyTheLastSecondsChangeAndTheTextBeforeThemIsKept) {
    const Recording recording = makeRecording(conditionsFor(8, [](RecordingConditions& s) {
        s.characters = 60;
        s.snr_db = 0;
        s.level = 0.1;
    }));
    FilterDetector detector;
    std::string before;
    for (std::size_t at = 0; at < recording.samples.size(); at += kBuffer) {
        detector.processBuffer(std::span(recording.samples)
                                   .subspan(at, std::min(kBuffer, recording.samples.size() - at)),
                               0);
        const std::size_t kept = detector.unchangedPrefix();
        ASSERT_LE(kept, before.size());
        EXPECT_EQ(detector.symbolText().substr(0, kept), before.substr(0, kept));
        // What is older than a few seconds is final: at most some characters change.
        EXPECT_LT(before.size() - kept, 80u);
        before = detector.symbolText();
    }
}

TEST(FilterDetector, SilenceAndNoiseAloneGiveNoSymbols) {
    Samples silence(3 * kBuffer, 128);
    FilterDetector quiet;
    quiet.processBuffer(silence, 0);
    EXPECT_EQ(quiet.symbolText().find_first_not_of(' '), std::string::npos);
    EXPECT_TRUE(quiet.markSpans().empty());
}

TEST(FilterDetector, MarkSpansLieOnTheKeying) {
    const Recording recording = makeRecording(conditionsFor(9, [](RecordingConditions& s) {
        s.characters = 5;
        s.lead_s = 1;
    }));
    FilterDetector detector;
    heard(detector, recording.samples);
    const std::vector<MarkSpan> spans = detector.markSpans();
    ASSERT_FALSE(spans.empty());
    // The first element starts after one second of silence, its edges within a few ms.
    EXPECT_NEAR(double(spans.front().begin), 11025.0, 60.0);
    for (const MarkSpan& span : spans) {
        EXPECT_LT(span.begin, span.end);
        const std::uint64_t middle = (span.begin + span.end) / 2;
        EXPECT_NE(recording.samples[middle], 128) << "a mark's middle lies in silence";
    }
}

TEST(FilterDetector, ReportsPitchSpeedAndWhetherItReads) {
    const Recording recording = makeRecording(conditionsFor(11, [](RecordingConditions& s) {
        s.characters = 20;
        s.pitch_hz = 650;
    }));
    FilterDetector detector;
    EXPECT_FALSE(detector.lockedPitch());
    EXPECT_EQ(detector.wpm(), 0);
    Samples keyed(recording.samples.begin(), recording.samples.end() - 5000);
    heard(detector, keyed);
    EXPECT_TRUE(detector.readingSignal());
    EXPECT_NEAR(detector.pitch_hz(), 650, 5);
    EXPECT_NEAR(detector.wpm(), 20, 2);
    detector.processBuffer(Samples(5 * kBuffer, 128), 0);
    EXPECT_FALSE(detector.readingSignal());
    EXPECT_EQ(detector.wpm(), 0);

    detector.setLockedPitch(900.0);
    detector.reset();
    EXPECT_EQ(detector.lockedPitch(), std::optional<double>(900.0));
    EXPECT_EQ(detector.pitch_hz(), 900);
    detector.setLockedPitch(std::nullopt);
    EXPECT_FALSE(detector.lockedPitch());
}

// What a receiver hears on the air, read exactly: fading, another
// station close by, a receiver's filter and AGC, a tone far down or up.
TEST(FilterDetector, ReadsTheAirExactly) {
    const ReadCase cases[] = {
        {"slow fading of 10 dB", slowFading(21, 40, 10, 15)},
        {"slow fading of 20 dB, down to -10 dB", slowFading(49, 40, 20, 10)},
        {"a station 80 Hz away, 3 dB weaker", conditionsFor(23,
                                                            [](RecordingConditions& s) {
                                                                s.snr_db = 10;
                                                                s.level = 0.1;
                                                                s.otherOffset_hz = -80;
                                                                s.otherLevel_db = -3;
                                                                s.otherWpm = 14;
                                                            })},
        {"a receiver's 500 Hz filter and AGC", conditionsFor(24,
                                                             [](RecordingConditions& s) {
                                                                 s.snr_db = 5;
                                                                 s.level = 0.1;
                                                                 s.receiverFilter_hz = 500;
                                                                 s.receiverAgc = true;
                                                             })},
        {"flutter of 12 dB at 1.5 Hz", conditionsFor(28,
                                                     [](RecordingConditions& s) {
                                                         s.snr_db = 10;
                                                         s.level = 0.1;
                                                         s.fadeDepth_db = 12;
                                                         s.fadeRate_hz = 1.5;
                                                     })},
        {"two operators taking turns", conditionsFor(29,
                                                     [](RecordingConditions& s) {
                                                         s.snr_db = 10;
                                                         s.level = 0.1;
                                                         s.wpm = 18;
                                                         s.otherOperatorWpm = 28;
                                                         s.otherOperatorOffset_hz = 40;
                                                         s.turnCharacters = 12;
                                                         s.turnPause_s = 1.5;
                                                         s.jitter = 0.1;
                                                     })},
        {"a 150 Hz tone", conditionsFor(25, [](RecordingConditions& s) { s.pitch_hz = 150; })},
        {"a 3000 Hz tone", conditionsFor(26, [](RecordingConditions& s) { s.pitch_hz = 3000; })},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording recording = makeRecording(c.conditions);
        FilterDetector detector;
        EXPECT_EQ(trimmed(heard(detector, recording.samples)), recording.text);
    }
}

TEST(FilterDetector, ReadsAFistWhoseLetterGapsAreHardlyLongerThanItsElementGaps) {
    // Dashes of 2.5 dots and letter gaps of 2.4, each element off by 20 %:
    // the limits between the gaps lean toward the longer one, and a run of
    // more elements than any letter has holds a letter gap.
    // Seed 49 ran letters together ("U3Z HXS" read "*Z *S"), seed 53 broke
    // them ("HSE5O" read "HS EIEIO").
    for (std::uint32_t seed : {49u, 53u}) {
        SCOPED_TRACE(seed);
        const Recording recording = makeRecording(conditionsFor(seed, [](RecordingConditions& s) {
            s.dashDots = 2.5;
            s.letterGapDots = 2.4;
            s.wordGapDots = 5.6;
            s.jitter = 0.2;
        }));
        FilterDetector detector;
        EXPECT_EQ(trimmed(heard(detector, recording.samples)), recording.text);
    }
}

TEST(FilterDetector, ReadsTheFirstCharacterAfterNoiseAndNothingInIt) {
    // Ten seconds of noise, then the text, twice with ten seconds between.
    const Recording recording = makeRecording(conditionsFor(27, [](RecordingConditions& s) {
        s.snr_db = 5;
        s.level = 0.1;
        s.lead_s = 10;
        s.turnCharacters = 20;
        s.turnPause_s = 10;
    }));
    FilterDetector detector;
    EXPECT_EQ(trimmed(heard(detector, recording.samples)), recording.text);
    EXPECT_FALSE(detector.readingSignal()); // the noise after the text
}

TEST(FilterDetector, ReadsAFadingStationAfterAStrongOne) {
    // A strong steady station at 740 Hz, eight seconds of silence, then a
    // station at 700 Hz fading by 15 dB: the second sets its own levels.
    const Recording strong = makeRecording(conditionsFor(30, [](RecordingConditions& s) {
        s.snr_db = 10;
        s.level = 0.1;
        s.pitch_hz = 740;
        s.wpm = 28;
    }));
    const Recording fading = makeRecording(conditionsFor(31, [](RecordingConditions& s) {
        s.snr_db = 10;
        s.level = 0.1;
        s.fadeDepth_db = 15;
        s.fadeRate_hz = 0.2;
    }));
    Samples samples = strong.samples;
    samples.insert(samples.end(), 8 * 11025, 128);
    samples.insert(samples.end(), fading.samples.begin(), fading.samples.end());
    FilterDetector detector;
    EXPECT_EQ(trimmed(heard(detector, samples)), strong.text + " " + fading.text);
}

// The characters at the change may be misread (two at most, each taken for up
// to two others); what follows is read.
TEST(FilterDetector, FollowsASpeedChangeBothWays) {
    for (const auto& [from, to] : {std::pair{15.0, 30.0}, std::pair{30.0, 15.0}}) {
        SCOPED_TRACE(from);
        const Recording recording = makeRecording(conditionsFor(28, [&](RecordingConditions& s) {
            s.wpm = from;
            s.wpmAfter = to;
            s.snr_db = 10;
            s.level = 0.1;
        }));
        FilterDetector detector;
        const std::string text = trimmed(heard(detector, recording.samples));
        EXPECT_LE(characterErrorRate(recording.text, text) * double(recording.text.size()), 4.0)
            << text;
        const std::size_t tail = recording.text.size() / 3;
        ASSERT_GE(text.size(), tail);
        EXPECT_EQ(text.substr(text.size() - tail),
                  recording.text.substr(recording.text.size() - tail));
        EXPECT_NEAR(detector.wpm(), to, 0.15 * to);
    }
}

TEST(FilterDetector, ALockedPitchReadsTheWeakerStation) {
    // The stronger station keys at 700 Hz, the wanted one 150 Hz above it, 6 dB weaker.
    RecordingConditions wanted = conditionsFor(29, [](RecordingConditions& s) {
        s.snr_db = 10;
        s.level = 0.1;
        s.pitch_hz = 850;
        s.otherOffset_hz = -150;
        s.otherLevel_db = 6;
        s.otherWpm = 25;
    });
    const Recording recording = makeRecording(wanted);
    FilterDetector free;
    EXPECT_NE(trimmed(heard(free, recording.samples)), recording.text);
    EXPECT_NEAR(free.pitch_hz(), 700, 10);
    FilterDetector locked;
    locked.setLockedPitch(850.0);
    EXPECT_EQ(trimmed(heard(locked, recording.samples)), recording.text);
    EXPECT_NEAR(locked.pitch_hz(), 850, 3);
}

// A lock is where the user clicked or typed, seldom on the tone: the station
// within 25 Hz of it is read at its own pitch, and a stronger one farther off
// never takes the lock over.
TEST(FilterDetector, ALockNearAStationReadsIt) {
    struct LockCase {
        const char* name;
        double lock_hz;
        double otherOffset_hz; // a second station, 6 dB stronger; 0: none
    };
    const LockCase cases[] = {
        {"21 Hz below", 1379, 0},
        {"on the tone", 1400, 0},
        {"21 Hz above", 1421, 0},
        {"25 Hz below, the edge of the reach", 1375, 0},
        {"25 Hz above, the edge of the reach", 1425, 0},
        {"21 Hz below, a stronger station at 1460 Hz", 1379, 60},
        {"on the tone, a stronger station at 1340 Hz", 1400, -60},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingConditions conditions = conditionsFor(34, [&](RecordingConditions& s) {
            s.wpm = 20;
            s.pitch_hz = 1400;
            s.snr_db = 15;
            s.level = 0.1;
            s.otherOffset_hz = c.otherOffset_hz;
            s.otherLevel_db = 6;
            s.otherWpm = 25;
        });
        const Recording recording = makeRecording(conditions);
        FilterDetector detector;
        detector.setLockedPitch(c.lock_hz);
        EXPECT_EQ(trimmed(heard(detector, recording.samples)), recording.text);
        EXPECT_NEAR(detector.pitch_hz(), 1400, 3);
        EXPECT_EQ(detector.lockedPitch(), std::optional<double>(c.lock_hz));
        if (c.otherOffset_hz != 0) {
            // Unlocked, the stronger station is the one read.
            FilterDetector free;
            heard(free, recording.samples);
            EXPECT_NEAR(free.pitch_hz(), 1400 + c.otherOffset_hz, 5);
        }
    }
}

// A lock farther than 25 Hz from every station keeps the mixer within 25 Hz
// of it: it does not wander off to the nearest tone.
TEST(FilterDetector, ALockStaysWithinItsReach) {
    const RecordingConditions conditions = conditionsFor(35, [](RecordingConditions& s) {
        s.pitch_hz = 1400;
        s.snr_db = 15;
        s.level = 0.1;
    });
    const Recording recording = makeRecording(conditions);
    for (const double lock : {1340.0, 1460.0}) {
        SCOPED_TRACE(lock);
        FilterDetector detector;
        detector.setLockedPitch(lock);
        const auto samples = std::span(recording.samples);
        for (std::size_t at = 0; at < samples.size(); at += kBuffer) {
            detector.processBuffer(samples.subspan(at, std::min(kBuffer, samples.size() - at)), 0);
            EXPECT_LE(std::abs(detector.pitch_hz() - lock), 25.0);
        }
    }
}

// A steady carrier keys nothing: no speed is read from it, neither alone nor
// once it follows keying; keying after it is read again.
TEST(FilterDetector, ReadsNoSpeedFromASteadyCarrier) {
    constexpr int kRate = 11025;
    std::size_t phase = 0;
    const auto tone = [&](double seconds) {
        Samples samples(static_cast<std::size_t>(seconds * kRate));
        for (auto& sample : samples)
            sample = static_cast<std::uint8_t>(
                128 +
                std::lround(90 * std::sin(2 * 3.141592653589793 * 700 * double(phase++) / kRate)));
        return samples;
    };
    FilterDetector detector;
    for (int second = 0; second < 6; ++second) {
        heard(detector, tone(1));
        EXPECT_FALSE(detector.readingSignal()) << "after " << second + 1 << " s";
        EXPECT_EQ(detector.wpm(), 0);
    }
    // A station weaker than the carrier, in some noise.
    const Recording recording = makeRecording(conditionsFor(12, [](RecordingConditions& s) {
        s.characters = 16;
        s.pitch_hz = 700;
        s.level = 0.2;
        s.snr_db = 15;
    }));
    heard(detector, Samples(recording.samples.begin(), recording.samples.end() - 5000));
    EXPECT_TRUE(detector.readingSignal());
    EXPECT_NEAR(detector.wpm(), 20, 2);
    heard(detector, tone(3));
    EXPECT_FALSE(detector.readingSignal());
    EXPECT_EQ(detector.wpm(), 0);
}

// A sign longer than any letter, keyed evenly, stays one sign: the error
// sign's eight dots and SOS sent as one are not split into letters.
TEST(FilterDetector, KeepsAnEvenlyKeyedLongSignWhole) {
    constexpr int kRate = 11025;
    constexpr int kUnit = kRate * 60 / 1000; // 20 WPM
    Samples input(kRate / 2, 128);
    std::size_t phase = 0;
    const auto key = [&](int units, bool on) {
        for (int i = 0; i < units * kUnit; ++i, ++phase)
            input.push_back(static_cast<std::uint8_t>(
                128 + (on ? std::lround(90 * std::sin(2 * 3.141592653589793 * 700 * phase / kRate))
                          : 0)));
    };
    // Codes written with '.' and '-'; a space between words.
    const auto send = [&](const std::vector<std::string>& words) {
        for (const std::string& word : words) {
            for (char c : word) {
                if (c == ' ') {
                    key(2, false); // three units after the letter in all
                    continue;
                }
                key(c == '-' ? 3 : 1, true);
                key(1, false);
            }
            key(6, false);
        }
    };
    send({"-.-. --.-", "........", "-.-. --.-", "...---...", "-.-. --.-"});
    key(20, false);
    FilterDetector detector;
    heard(detector, input);
    std::string symbols = detector.symbolText();
    std::replace(symbols.begin(), symbols.end(), kDot, '.');
    EXPECT_EQ(trimmed(symbols), "-.-. --.-  ........  -.-. --.-  ...---...  -.-. --.-");
}

TEST(FilterDetector, NoiseInAWeakFadingToneTeachesItNoSpeed) {
    // At the bottom of the fades the tone sinks into the noise. Marks made by
    // noise there must not set the speed: a shorter filter would make more of
    // them, and the detector would end up reading nothing but noise.
    for (std::uint32_t seed : {1u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        const Recording recording = makeRecording(slowFading(seed, 100, 10, -6));
        FilterDetector detector;
        const std::string text = trimmed(heard(detector, recording.samples));
        EXPECT_LE(text.size(), recording.text.size() * 3 / 2) << text;
        EXPECT_NEAR(detector.dot_ms(), 60, 15);
    }
}

TEST(FilterDetector, ReadsATonePastTheFadeItsFirstMarksCameAt) {
    // Without noise, 20 dB of slow fading. In these recordings the first
    // marks come at the top of a fade, alike in level, so the tone seems
    // steady; a moment later its marks lie under that level. They are read
    // all the same, from the first character on.
    for (std::uint32_t seed : {5u, 9u}) {
        SCOPED_TRACE(seed);
        const Recording recording = makeRecording(slowFading(seed, 100, 20));
        FilterDetector detector;
        EXPECT_EQ(trimmed(heard(detector, recording.samples)), recording.text);
    }
}

TEST(FilterDetector, ReadsAFadingStationThatBeginsAfterDigitalSilence) {
    // A sound card delivers digital silence until the band's noise arrives
    // (the receive window opened before the receiver was switched on). The
    // noise level must rise to the band's at once, not from the silence's.
    const Recording recording = makeRecording(slowFading(9, 60, 20, 10));
    for (std::size_t silence : {std::size_t{0}, std::size_t{42000}, std::size_t{42379}}) {
        SCOPED_TRACE(silence);
        Samples samples(silence, 128);
        samples.insert(samples.end(), recording.samples.begin(), recording.samples.end());
        FilterDetector detector;
        const std::string text = trimmed(heard(detector, samples));
        EXPECT_LE(characterErrorRate(recording.text, text) * double(recording.text.size()), 3.0)
            << text;
    }
}

TEST(FilterDetector, MendsALetterReadAsNoSignOfTheTableAtItsClosestCall) {
    // A fist with dashes of 2.8 dots and 20 % jitter: in "TGQ=K" one element
    // of "=" (-...-) fell on the wrong side of the limit of dot and dash, a
    // pattern no table letter has. Given the table's signs, the detector
    // reads that element the other way; without them the letter stays
    // unknown, and a table that knows the pattern keeps it as read.
    const Recording recording = makeRecording(conditionsFor(6, [](RecordingConditions& s) {
        s.characters = 30;
        s.dashDots = 2.8;
        s.letterGapDots = 3.5;
        s.wordGapDots = 7.0 / 3 * 3.5;
        s.jitter = 0.2;
    }));
    ASSERT_NE(recording.text.find("TGQ=K"), std::string::npos);

    FilterDetector plain;
    const std::string unmended = trimmed(heard(plain, recording.samples));
    EXPECT_NE(unmended.find("TGQ*K"), std::string::npos) << unmended;

    FilterDetector mending;
    mending.setKnownSigns(englishSigns());
    EXPECT_EQ(trimmed(heard(mending, recording.samples)), recording.text);

    // The pattern as read, made a sign: nothing to mend.
    std::string asRead;
    for (std::size_t at = 0, letter = 0; at <= plain.symbolText().size(); ++at) {
        if (at == plain.symbolText().size() || plain.symbolText()[at] == ' ') {
            const std::string sign = plain.symbolText().substr(letter, at - letter);
            if (!sign.empty() && characterOf(sign) == '*')
                asRead = sign;
            letter = at + 1;
        }
    }
    ASSERT_FALSE(asRead.empty());
    std::vector<std::string> signs = englishSigns();
    signs.push_back(asRead);
    FilterDetector knowing;
    knowing.setKnownSigns(signs);
    EXPECT_EQ(trimmed(heard(knowing, recording.samples)), unmended);
}

// A beacon's ident after band noise through a receiver's filter and AGC: a
// peak of the noise is taken for a tone first. The pitch, the levels and the
// speed come from the beacon, with no pitch given.
TEST(FilterDetector, ReadsABeaconAfterBandNoiseWithNoPitchGiven) {
    for (const auto& [seed, filter_hz] : {std::pair{7u, 500.0}, std::pair{11u, 2400.0}}) {
        SCOPED_TRACE(seed);
        const Recording recording = makeRecording(conditionsFor(seed, [&](RecordingConditions& s) {
            s.text = "POR POR POR";
            s.wpm = 10;
            s.pitch_hz = 1020;
            s.lead_s = 1.5;
            s.snr_db = 15;
            s.level = 0.3;
            s.receiverFilter_hz = filter_hz;
            s.receiverAgc = true;
        }));
        FilterDetector detector;
        detector.setKnownSigns(englishSigns());
        EXPECT_EQ(trimmed(heard(detector, recording.samples)), "POR POR POR");
        EXPECT_NEAR(detector.pitch_hz(), 1020, 5);
    }
}

// Twice the speed after one word gap, and only 35 characters to learn it in:
// the first three faster letters may be misread, every later one is read as
// sent.
TEST(FilterDetector, LearnsADoubledSpeedWithinThreeLetters) {
    for (const std::uint32_t seed : {6u, 8u}) {
        SCOPED_TRACE(seed);
        const Recording recording = makeRecording(conditionsFor(seed, [](RecordingConditions& s) {
            s.characters = 65;
            s.wpm = 15;
            s.wpmAfter = 30;
            s.changeAt = 30;
        }));
        const auto letters = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        // The faster part begins with the first word from the 30th letter on.
        const std::string sent = letters(recording.text);
        std::size_t faster = 30, count = 0;
        for (std::size_t i = 0; i < recording.text.size(); ++i) {
            if (recording.text[i] == ' ')
                continue;
            if (count >= 30 && (i == 0 || recording.text[i - 1] == ' ')) {
                faster = count;
                break;
            }
            ++count;
        }
        const std::string later = sent.substr(faster + 3);
        FilterDetector detector;
        detector.setKnownSigns(englishSigns());
        const std::string text = trimmed(heard(detector, recording.samples));
        const std::string read = letters(text);
        ASSERT_GE(read.size(), later.size());
        EXPECT_EQ(read.substr(read.size() - later.size()), later) << text;
        EXPECT_LE(characterErrorRate(recording.text, text) * double(recording.text.size()), 5.0)
            << text;
        EXPECT_NEAR(detector.wpm(), 30, 3);
    }
}

// A minute of noise with no Morse in it, as a receiver gives it: through its
// narrow or wide filter, with its AGC pumping on the noise, with its level
// swinging, with static crashes. Nothing is printed. Seed 1 holds a peak of
// the narrow filter's noise that the pitch search takes for a tone: its
// levels wait for a mark and none comes. Seed 1 of the crashes set the levels
// from the noise, whose own peaks then keyed the marks (51 letters); it
// still prints a few, a crash's tail keying a mark of a crash's height.
TEST(FilterDetector, NoiseThroughAReceiversFilterPrintsNothing) {
    struct NoiseCase {
        const char* name;
        double snr_db, pitch_hz, filter_hz;
        bool agc;
        double crashesPerSecond = 0;
        double swing_db = 0;
        std::size_t seed1AtMost = 0; // letters seed 1 may still print
    };
    const NoiseCase cases[] = {
        {"band-limited noise, 500 Hz", -10, 700, 500, false},
        {"band-limited noise, 2400 Hz", -6, 1500, 2400, false},
        {"500 Hz filter with AGC pumping", 0, 700, 500, true},
        {"noise swinging 20 dB through a 500 Hz filter and AGC", -6, 700, 500, true, 0, 20},
        {"crashes through a 500 Hz filter and AGC", 0, 700, 500, true, 2, 0, 4},
    };
    for (const NoiseCase& c : cases)
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            const Recording recording =
                makeRecording(conditionsFor(seed, [&](RecordingConditions& s) {
                    s.characters = 0;
                    s.lead_s = 30; // before and after: a minute
                    s.level = 0.1;
                    s.snr_db = c.snr_db;
                    s.pitch_hz = c.pitch_hz;
                    s.receiverFilter_hz = c.filter_hz;
                    s.receiverAgc = c.agc;
                    s.crashesPerSecond = c.crashesPerSecond;
                    s.noiseSwing_db = c.swing_db;
                    s.noiseSwingRate_hz = 0.2;
                }));
            FilterDetector detector;
            detector.setKnownSigns(englishSigns());
            const std::string text = trimmed(heard(detector, recording.samples));
            if (seed == 1 && c.seed1AtMost > 0)
                EXPECT_LE(lettersIn(text), c.seed1AtMost) << text;
            else
                EXPECT_EQ(text, "");
        }
}

// A 30 WPM station fading in and out that stops, and a minute of the band's
// noise after it: the marks of the noise set the levels once the station is
// gone, the threshold lies within the noise and the gaps are its lulls, so
// the noise measured from them lay dB too low and its peaks printed letters
// (42 a minute on seed 1, 10 on seeds 2 and 3). A few still pass, where the
// levels of the gaps do not tell the noise from a weak tone.
TEST(FilterDetector, TheFadingTailOfAStationPrintsAtMostAFewLettersAfterIt) {
    const std::size_t atMost[] = {4, 0, 3}; // letters after the station, seeds 1 to 3
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Recording recording = makeRecording(conditionsFor(seed, [](RecordingConditions& s) {
            s.characters = 20;
            s.wpm = 30;
            s.lead_s = 0.5;
            s.after_s = 60;
            s.level = 0.1;
            s.snr_db = 10;
            s.fadeDepth_db = 20;
            s.fadeRate_hz = 0.2;
        }));
        // The keying and half a second after it, read alone, against the whole.
        const auto keyingEnd =
            static_cast<std::ptrdiff_t>((recording.characterEnds_s.back() + 0.5) * 11025);
        const Samples keying(recording.samples.begin(), recording.samples.begin() + keyingEnd);
        FilterDetector whole, station;
        whole.setKnownSigns(englishSigns());
        station.setKnownSigns(englishSigns());
        const std::string text = trimmed(heard(whole, recording.samples));
        const std::size_t ofStation = lettersIn(heard(station, keying));
        EXPECT_LE(lettersIn(text), ofStation + atMost[seed - 1]) << text;
    }
}

// A dash broken by a dip of the fading at its bottom: the two parts and the
// moment between them last as long as a dash, and the moment is far shorter
// than the gaps between elements. Read as the dash (a dip of 30 ms read O
// as X before), while the dots of U, R and S keyed an element gap apart stay
// dots. A dip of 35 ms, over half a dot, leaves a gap through the filter
// too near an element gap's for the timing to tell.
TEST(FilterDetector, ReadsADashBrokenByADipAsTheDash) {
    for (const double dip_s : {0.010, 0.020, 0.025, 0.030}) {
        SCOPED_TRACE("dip of " + std::to_string(dip_s) + " s");
        Recording recording = makeRecording(conditionsFor(1, [](RecordingConditions& s) {
            s.text = "OUR CROSSED OUR";
            s.snr_db = 10;
            s.level = 0.1;
        }));
        // The middle dash of every O: the O ends with its third dash, a dash
        // and an element gap before it (20 WPM: 60 ms a dot).
        constexpr double kDot_s = 0.06;
        const std::size_t os[] = {0, 5, 10}; // of OURCROSSEDOUR
        for (std::size_t o : os) {
            const double middle = recording.characterEnds_s[o] - 3 * kDot_s - kDot_s - 1.5 * kDot_s;
            const auto from = static_cast<std::size_t>((middle - dip_s / 2) * 11025);
            const auto to = static_cast<std::size_t>((middle + dip_s / 2) * 11025);
            for (std::size_t i = from; i < to; ++i)
                recording.samples[i] = static_cast<std::uint8_t>(
                    std::lround(128 + 0.1 * (recording.samples[i] - 128.0)));
        }
        FilterDetector detector;
        detector.setKnownSigns(englishSigns());
        EXPECT_EQ(trimmed(heard(detector, recording.samples)), "OUR CROSSED OUR");
    }
}

// A weak steady tone, the marks' peaks in the noise's reach: where a letter's
// elements and gaps are cut one by one, a hole of noise breaks a dash and a
// peak of noise adds a dot. Given the signs of the table, each word that is
// not clearly above the noise is read again as the likeliest letters over its
// span, which reads it far better than the cuts alone.
TEST(FilterDetector, ReadsAWeakToneAsTheLikeliestLetters) {
    struct WeakCase {
        double snr_db;
        std::uint32_t seed;
        double atMost; // the character error rate; the cuts alone read worse
    };
    const WeakCase cases[] = {{-8, 5, 0.08}, {-10, 1, 0.20}};
    for (const WeakCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.snr_db) + " dB");
        const Recording recording =
            makeRecording(conditionsFor(c.seed, [&](RecordingConditions& s) {
                s.characters = 100;
                s.snr_db = c.snr_db;
                s.level = 0.1;
            }));
        FilterDetector likeliest;
        likeliest.setKnownSigns(englishSigns());
        const std::string read = heard(likeliest, recording.samples);
        EXPECT_LE(characterErrorRate(recording.text, read), c.atMost) << read;
        FilterDetector cuts;
        EXPECT_GT(characterErrorRate(recording.text, heard(cuts, recording.samples)), c.atMost);
        // The words are read again from their final runs alone: buffers of
        // any length give the same text.
        FilterDetector buffered;
        buffered.setKnownSigns(englishSigns());
        heard(buffered, recording.samples, 1000);
        EXPECT_EQ(buffered.symbolText(), likeliest.symbolText());
    }
}
