// Telvane: type text and hear it as Morse, receive Morse and read it as text.
// The program works in one folder: its code tables (*.CWD) and TLV.INI. That is
// the current folder, or the one named with --home or --folder (see CommandLine.h).

#include "CommandLine.h"
#include "Fonts.h"
#include "FormSetup.h"
#include "QtMessageBox.h"
#include "QtToneOutput.h"
#include "Startup.h"
#include "TLV.h"
#include "TelvaneApplication.h"
#include "TerminationSignal.h"
#include "usbif.h"

int main(int argc, char** argv) {
    if (const std::optional<int> answered = telvane::AnswerInformationRequest(argc, argv))
        return *answered;
    telvane::TelvaneApplication app(argc, argv);
    telvane::InstallQtTranslations(app);
    telvane::RegisterFontSubstitutions();
    telvane::InstallQtMessageBoxes();
    if (const std::optional<int> failed = telvane::EnterWorkingFolder(QApplication::arguments()))
        return *failed;
    QApplication::setWindowIcon(telvane::SvgIcon(QStringLiteral(":/icons/telvane.svg"), 64));
    // The other windows stay alive, hidden, for the whole run; closing the main
    // window ends the program even while the receive windows are shown.
    QApplication::setQuitOnLastWindowClosed(false);

    telvane::SetShippedKeyerPath(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/" TELVANE_KEYER_FROM_BIN "/libusbif4cw.so"));

    telvane::QtToneOutput tone;
    telvane::SetToneOutput(&tone);

    Windows windows;
    QObject::connect(windows.form1.get(), &TForm1::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // A termination request closes the main window, which saves the settings
    // and ends a reception; leaving the loop also ends any box that is open.
    telvane::CloseOnTerminationSignal([&windows] {
        windows.form1->close();
        QCoreApplication::exit(0);
    });
    windows.form1->show();
    const int code = QApplication::exec();
    telvane::SetToneOutput(nullptr);
    return code;
}
