#pragma once
// The windows of a reception whose capture is a script: the tests of the
// receive and decoding windows feed it the sound a sound card would give.

#include "platform/audio/CaptureOwner.h"
#include "tests/support/FindChild.h"
#include "tests/support/ScriptedCapture.h"
#include "tests/support/WindowSession.h"

#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <vector>

namespace telvane::test {

struct ReceptionSession {
    ReceptionSession() : script(CaptureScript::install(session.windows->capture())) {}
    WindowSession session;
    std::shared_ptr<CaptureScript> script;
    ReceiveWindow& receive() { return session.receive(); }
    DecodeWindow& decode() { return session.decode(); }
    CaptureOwner& capture() { return session.windows->capture(); }
    // Opens the receive window as the main window's button does.
    void open() {
        QTest::mouseClick(test::child<QToolButton>(session.mainWindow(), "receiveButton"),
                          Qt::LeftButton);
    }
    // Feeds the sound as the capture takes it and waits until the window
    // has taken every full block.
    void hear(const std::vector<std::uint8_t>& sound) {
        const std::size_t before = receive().receivedAudio().size();
        script->asConsumed = true;
        script->feed(sound);
        const std::size_t block = receive().bufferBytes();
        const std::size_t total = before + sound.size();
        QTRY_COMPARE_WITH_TIMEOUT(receive().receivedAudio().size(), total / block * block, 60000);
    }
};

} // namespace telvane::test
