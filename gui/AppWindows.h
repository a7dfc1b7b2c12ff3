#pragma once
// The program's windows and the state they share, created at start in the
// working folder (the current folder) and wired together here: the settings
// of TLV.INI, the code table that the commands open, the list of languages,
// the owner of the sound input, the reception engine and the binding of the keyer library. The main
// window, the receive window and the decoding window live for the whole run,
// the last two hidden until a reception; the dialogs are created afresh for
// each opening and run modally. Closing the main window ends a reception and
// saves the settings.

#include "core/codetable/CodeTable.h"
#include "core/receive/ReceptionEngine.h"
#include "core/settings/Settings.h"
#include "gui/LanguageList.h"
#include "gui/LoggerServer.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/desktop/HelpWindow.h"
#include "platform/usbkeyer/KeyerLibrary.h"

#include <QObject>

#include <memory>

namespace telvane {

class DecodeWindow;
class MainWindow;
class PracticeWindow;
class ReceiveWindow;
class RecorderDialog;
class SoundOptionsDialog;
class TableEditorDialog;

class AppWindows : public QObject {
    Q_OBJECT
public:
    AppWindows();
    ~AppWindows() override;
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    MainWindow& mainWindow() { return *main_; }
    ReceiveWindow& receiveWindow() { return *receive_; }
    DecodeWindow& decodeWindow() { return *decode_; }
    telvane::Settings& settings() { return settings_; }
    const telvane::LanguageList& languages() const { return languages_; }
    telvane::CodeTable& codeTable() { return table_; }
    telvane::CaptureOwner& capture() { return capture_; }
    telvane::ReceptionEngine& reception() { return reception_; }
    telvane::HelpWindow& help() { return help_; }
    telvane::KeyerLibrary& keyer() { return keyer_; }
    telvane::keying::KeyArbiter& keyArbiter() { return keyArbiter_; }

    // A dialog wired to the windows, owned by the main window: the openings
    // below run one modally and release it.
    SoundOptionsDialog* createSoundOptions();
    RecorderDialog* createRecorder();
    TableEditorDialog* createTableEditor();

    void openSoundOptions();
    void openRecorder();
    void openTableEditor();
    // Shows the receive and decoding windows; showing the receive window starts
    // a reception, which another feature holding the sound input refuses
    // before any window opens.
    void openReceiveWindows();
    // Runs the keying server for logging programs when the settings ask for
    // it, keying this tone when its output is the tone.
    void startLoggerServer(telvane::ToneOutput* tone);
    LoggerServer& loggerServer() { return loggerServer_; }
    // Shows the practice window, created at its first opening.
    PracticeWindow& openPractice();

private:
    // The main window closed: a reception ends and releases the device with no
    // decode and no box, the decoding window hides, the settings are saved.
    void finish();
    // The receive and decoding windows' first showing: where they stood last
    // time, or beside the main window.
    void placeReceiveWindows();
    void rememberReceiveWindowPlaces();
    bool receiveWindowsPlaced_ = false;

    telvane::Settings settings_;
    telvane::CodeTable table_;
    telvane::LanguageList languages_;
    telvane::CaptureOwner capture_;
    // The reception the receive window drives and the decoding window watches.
    telvane::ReceptionEngine reception_;
    telvane::HelpWindow help_; // its window belongs to the main window
    telvane::KeyerLibrary keyer_;
    // The key the main window and the logging programs share.
    telvane::keying::KeyArbiter keyArbiter_;
    LoggerServer loggerServer_{keyer_, keyArbiter_}; // ends before the tone and the keyer
    // Destroyed in reverse order: the receive window ends its capture first.
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<DecodeWindow> decode_;
    std::unique_ptr<ReceiveWindow> receive_;
    std::unique_ptr<PracticeWindow> practice_;
};

} // namespace telvane
