// The one capture of the program: every listener hears the same sound, byte
// for byte, in blocks of the size it asked for; a listener that wants another
// device gets a capture of its own when the backend can run two.
#include "platform/audio/CaptureOwner.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScriptedCapture.h"

#include <QCoreApplication>
#include <QTest>

#include <random>

using namespace telvane;
using Samples = std::vector<std::uint8_t>;

namespace {

Samples noise(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Samples samples(count);
    for (std::uint8_t& sample : samples)
        sample = static_cast<std::uint8_t>(random() & 0xFF);
    return samples;
}

// What a listener was handed, block by block.
struct Heard {
    std::vector<Samples> blocks;
    int ended = 0;
    CaptureOwner::Listener listener() {
        return [this](std::span<const std::uint8_t> block) {
            blocks.emplace_back(block.begin(), block.end());
        };
    }
    std::function<void()> end() {
        return [this] { ++ended; };
    }
    Samples all() const {
        Samples joined;
        for (const Samples& block : blocks)
            joined.insert(joined.end(), block.begin(), block.end());
        return joined;
    }
    std::size_t size() const { return all().size(); }
};

} // namespace

class CaptureOwnerTest : public QObject {
    Q_OBJECT

private slots:
    void everyListenerHearsTheSameSoundInItsOwnBlocks_data() {
        QTest::addColumn<int>("block");
        QTest::newRow("two seconds") << 22050;
        QTest::newRow("95 ms") << 1050;
        QTest::newRow("the meter's") << 551;
        QTest::newRow("as they come") << 0;
    }
    void everyListenerHearsTheSameSoundInItsOwnBlocks() {
        QFETCH(int, block);
        test::MessageRecorder recorder;
        CaptureOwner capture;
        auto script = CaptureScript::install(capture);
        Heard holder, meter, recording;
        QVERIFY(capture.start(CaptureFeature::Receiver, static_cast<std::uint32_t>(block),
                              holder.listener()));
        capture.listen(CaptureFeature::LevelMeter, meter.listener(), meter.end());
        capture.listen(CaptureFeature::Recorder, recording.listener(), recording.end());
        // Pieces of odd sizes, as a sound server hands them over.
        const Samples sound = noise(2 * 22050 + 777, 5);
        for (std::size_t at = 0; at < sound.size();) {
            const std::size_t n = std::min<std::size_t>(at % 3 ? 333 : 1000, sound.size() - at);
            script->feed(Samples(sound.begin() + std::ptrdiff_t(at),
                                 sound.begin() + std::ptrdiff_t(at + n)));
            at += n;
            QCoreApplication::processEvents();
        }
        const std::size_t whole = block ? sound.size() / block * block : 0;
        if (block)
            QTRY_COMPARE(holder.size(), whole);
        else
            QTRY_VERIFY(holder.size() + 551 > sound.size());
        for (const Samples& b : holder.blocks)
            QVERIFY(block == 0 || b.size() == std::size_t(block));
        // The meter hears the sound as it comes, long before a block of two seconds.
        QVERIFY(meter.blocks.size() >= holder.blocks.size());
        QVERIFY(meter.blocks.front().size() <= 551);

        const Samples rest = capture.stop(CaptureFeature::Receiver, true);
        Samples heard = holder.all();
        heard.insert(heard.end(), rest.begin(), rest.end());
        QVERIFY(heard == sound);
        // The listeners get their rest, then the end.
        QVERIFY(meter.all() == sound);
        QVERIFY(recording.all() == sound);
        QCOMPARE(meter.ended, 1);
        QCOMPARE(recording.ended, 1);
        QCOMPARE(capture.holder(), CaptureFeature::None);
        QVERIFY(!script->running);
        QVERIFY(recorder.messages.empty());
        // Notices of the pieces the stop returned reach no one.
        script->feed(noise(1000, 6));
        QTest::qWait(20);
        QVERIFY(heard == sound);
    }

    // A block that shows a box (pumping events) gets the next one after it,
    // and no sound is lost meanwhile.
    void aListenerBusyWithABoxGetsTheNextBlocksAfterIt() {
        CaptureOwner capture;
        auto script = CaptureScript::install(capture);
        Samples heard;
        bool busy = false, overlapped = false;
        capture.start(CaptureFeature::Receiver, 1050, [&](std::span<const std::uint8_t> block) {
            overlapped = overlapped || busy;
            busy = true;
            heard.insert(heard.end(), block.begin(), block.end());
            QTest::qWait(5); // a box, its events running
            busy = false;
        });
        const Samples sound = noise(40 * 1050, 7);
        script->asConsumed = true;
        script->feed(sound);
        QTRY_COMPARE(heard.size(), sound.size());
        QVERIFY(heard == sound);
        QVERIFY(!overlapped);
        QVERIFY(capture.stop(CaptureFeature::Receiver, true).empty());
    }

    // The receiver captures the default device; the meter asks for another.
    void aListenerOfAnotherDeviceCapturesItWhenTheBackendCanRunTwo_data() {
        QTest::addColumn<bool>("twoAtOnce");
        QTest::addColumn<std::string>("asked");
        QTest::addColumn<bool>("own");
        QTest::newRow("another device") << true << std::string("usb_mic") << true;
        QTest::newRow("another, one capture at a time") << false << std::string("usb_mic") << false;
        QTest::newRow("the default by its name") << true << std::string("radio_in") << false;
    }
    void aListenerOfAnotherDeviceCapturesItWhenTheBackendCanRunTwo() {
        QFETCH(bool, twoAtOnce);
        QFETCH(std::string, asked);
        QFETCH(bool, own);
        CaptureOwner capture;
        auto script = CaptureScript::install(capture);
        script->allowsTwo = twoAtOnce;
        script->devices = {{"radio_in", "Radio", false, true},
                           {"usb_mic", "USB Mic", false, false}};
        Heard holder, meter;
        QVERIFY(capture.start(CaptureFeature::Receiver, 0, holder.listener()));
        const CaptureOwner::Heard heard =
            capture.listen(CaptureFeature::LevelMeter, asked, meter.listener(), meter.end());
        QCOMPARE(heard.ownCapture, own);
        QCOMPARE(heard.device, own ? asked : std::string());
        QCOMPARE(script->runningCount(), own ? 2 : 1);

        // Whole pieces of the device, so that each arrives at once.
        const Samples radio = noise(4 * 551, 1), mic = noise(4 * 551, 2);
        script->feedDevice("", radio);
        script->feedDevice("usb_mic", mic);
        QTRY_COMPARE(holder.size(), radio.size());
        QTRY_COMPARE(meter.size(), own ? mic.size() : radio.size());
        QVERIFY(holder.all() == radio);
        QVERIFY(meter.all() == (own ? mic : radio));

        // The reception ends: a meter of its own device goes on and now holds
        // the input; one that listened in ends with it.
        capture.stop(CaptureFeature::Receiver, false);
        QCOMPARE(meter.ended, own ? 0 : 1);
        QCOMPARE(capture.holder(), own ? CaptureFeature::LevelMeter : CaptureFeature::None);
        QCOMPARE(capture.isListening(CaptureFeature::LevelMeter), own);
        if (own) {
            script->feedDevice("usb_mic", mic);
            QTRY_COMPARE(meter.size(), 2 * mic.size());
            capture.stopListening(CaptureFeature::LevelMeter);
            QCOMPARE(capture.holder(), CaptureFeature::None);
        }
        QCOMPARE(script->runningCount(), 0);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CaptureOwnerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CaptureOwnerTest.moc"
