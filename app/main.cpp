// Telvane: type text and hear it as Morse, receive Morse and read it as text.
// The program works in one folder: its code tables (*.CWD) and TLV.INI. That is
// the current folder, or the one named with --home or --folder (see CommandLine.h).

#include "app/CommandLine.h"
#include "gui/AppWindows.h"
#include "gui/MainWindow.h"
#include "platform/audio/PulseToneOutput.h"
#include "platform/desktop/Fonts.h"
#include "platform/desktop/QtMessageBox.h"
#include "platform/desktop/TelvaneApplication.h"
#include "platform/desktop/TerminationSignal.h"
#include "platform/desktop/WindowSetup.h"
#include "platform/usbkeyer/KeyerLibrary.h"

int main(int argc, char** argv) {
    if (const std::optional<int> answered = telvane::answerInformationRequest(argc, argv))
        return *answered;
    telvane::TelvaneApplication app(argc, argv);
    telvane::installQtTranslations(app);
    telvane::registerFontSubstitutions();
    telvane::installQtMessageBoxes();
    if (const std::optional<int> failed = telvane::enterWorkingFolder(QApplication::arguments()))
        return *failed;
    QApplication::setWindowIcon(telvane::svgIcon(QStringLiteral(":/icons/telvane.svg"), 64));
    // The other windows stay alive, hidden, for the whole run; closing the main
    // window ends the program even while the receive windows are shown.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::unique_ptr<telvane::ToneOutput> tone =
        telvane::makeToneOutput(); // outlives the windows
    telvane::AppWindows windows;
    windows.keyer().setShippedPath(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/" TELVANE_KEYER_FROM_BIN "/libusbif4cw.so"));
    windows.mainWindow().setToneOutput(tone.get());
    windows.startLoggerServer(tone.get());
    QObject::connect(&windows.mainWindow(), &telvane::MainWindow::closed, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // A termination request closes the main window, which saves the settings
    // and ends a reception; leaving the loop also ends any box that is open.
    telvane::closeOnTerminationSignal([&windows] {
        windows.mainWindow().close();
        QCoreApplication::exit(0);
    });
    windows.mainWindow().show();
    return QApplication::exec();
}
