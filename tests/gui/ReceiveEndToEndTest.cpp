// Morse played by the program and received by it, through the test command's
// sound server: the default input hears the default output.

#include "core/settings/Settings.h"
#include "gui/DecodeWindow.h"
#include "gui/ReceiveWindow.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/TelvaneApplication.h"
#include "tests/support/FindChild.h"
#include "tests/support/SoundServer.h"
#include "tests/support/WindowSession.h"

#include "platform/desktop/ImeLineEdit.h"
#include <QAudioDevice>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace telvane;
using telvane::test::child;

class ReceiveEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void playedMorseIsReadAsText() {
        if (!test::soundServerRunning())
            QSKIP("no sound server: the test command starts one");
        // The output runs before the reception starts: a sound server's sink that
        // wakes from idle disturbs its monitor for a moment, which is the
        // server's matter, not the path under test.
        PulseToneOutput tone;
        QVERIFY(tone.prepare());
        test::WindowSession session;
        session.mainWindow().setToneOutput(&tone);
        session.settings().playLevel = 8;
        session.settings().squelchLevel = 3;
        MainWindow& window = session.mainWindow();
        QTest::mouseClick(child<QToolButton>(window, "receiveButton"), Qt::LeftButton);
        ReceiveWindow& receive = session.receive();
        DecodeWindow& decode = session.decode();
        QVERIFY(receive.isVisible());
        QTest::qWait(1500); // the capture settles; a buffer ends inside the text
        // The detector learns the speed from what it hears, so the first element
        // may come out split; the text proper follows a letter sent for that.
        child<ImeLineEdit>(window, "inputEdit")->setText(QStringLiteral("E PARIS"));
        window.convert();
        window.play(); // blocks while it plays; the capture goes on
        // The buffer in progress when the playback ended comes back at the stop.
        QTest::qWait(500);
        QTest::mouseClick(child<QPushButton>(receive, "stopButton"), Qt::LeftButton);
        qInfo("symbols: %s", qPrintable(child<ImeLineEdit>(decode, "symbolEdit")->text()));
        qInfo("late %d stalls %d latency %d", tone.lateEdges(), tone.stalls(), tone.latency_ms());
        const QString decoded = child<QPlainTextEdit>(decode, "decodedText")->toPlainText();
        QVERIFY2(decoded.trimmed().endsWith(QStringLiteral(" PARIS")), qPrintable(decoded));
        QVERIFY(session.recorder.messages.empty());
    }
};

int main(int argc, char** argv) {
    TelvaneApplication app(argc, argv);
    registerFontSubstitutions();
    ReceiveEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReceiveEndToEndTest.moc"
