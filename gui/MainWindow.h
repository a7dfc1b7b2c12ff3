#pragma once
// The main window: tool bar, language list, the two mode switches, the input
// field and the output label, with the commands that convert, clear, copy,
// play and call help. Opening the other windows is asked of the start-up,
// which owns them.

#include "core/conversion/MorseConversion.h"
#include "core/keying/KeyArbiter.h"
#include "core/seams/Wait.h"
#include "core/sound/ToneOutput.h"
#include "platform/desktop/WindowSetup.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace telvane {
class CodeTable;
class ImeLineEdit;
class KeyerLibrary;
class LanguageList;
class LoadedTable;
class TableSwitchBox;
class Transmission;
struct Settings;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(telvane::Settings& settings, telvane::CodeTable& table,
               const telvane::LanguageList& languages, telvane::KeyerLibrary& keyer,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the tool buttons end, in the window's coordinates: the windows
    // placed beside it leave them in sight.
    QPoint toolButtonsEnd() const;

private:
    // The controls; tests find them by their object names.
    QToolBar* toolBar = nullptr;
    QToolButton* clearButton = nullptr;
    QToolButton* convertButton = nullptr;
    QToolButton* playButton = nullptr;
    QToolButton* recordButton = nullptr;
    QToolButton* receiveButton = nullptr;
    QToolButton* copyButton = nullptr;
    QToolButton* soundOptionsButton = nullptr;
    QToolButton* tableEditorButton = nullptr;
    QToolButton* practiceButton = nullptr; // 練習: the Koch course, copied by ear
    QToolButton* helpButton = nullptr;
    QLabel* inputLabel = nullptr;
    QLabel* outputLabel = nullptr;     // holds the current conversion result
    QScrollArea* outputArea = nullptr; // the output label wraps and scrolls in it
    QLabel* languageLabel = nullptr;
    QListWidget* languageList = nullptr;
    QCheckBox* morseToTextCheck = nullptr;
    QCheckBox* realTimeCheck = nullptr;
    // 和欧切替 (ホレ/ラタ): conversions go over to a second table and back.
    telvane::TableSwitchBox* tableSwitch = nullptr;
    telvane::ImeLineEdit* inputEdit = nullptr;

public:
    void convert();
    void clear();
    void showHelp();
    // Sounds (or keys) the output label; returns when the playback has ended.
    void play();
    // Ends a playback or the sounding of a typed character as soon as its
    // current wait sees it: the key goes up, nothing more is sounded. Closing
    // the window asks for this; so does a termination request of the process.
    void stopSounding();
    bool stopRequested() const;
    void copyOutput();
    // Ask the start-up for the other windows.
    void openRecorder();
    void openReceiveWindows();
    void openSoundOptions();
    void openTableEditor();
    void onMorseToTextToggled();
    void onRealTimeToggled();
    void onInputChanged();
    void onInputKeyDown(int key);
    // The keyer setting changed: recording is possible only with the tone.
    void updateRecordButton();

    // The index of the selected language, or -1.
    int selectedLanguage() const;
    bool isPlaying() const { return playing_; }

    // Where the playback sounds: none until the start-up gives the sound
    // device (a playback then warns that there is no output device).
    void setToneOutput(telvane::ToneOutput* tone);
    // Every timed wait of a playback goes through this; tests run playback on
    // a virtual clock. An empty one restores the waits that handle events and
    // end early on a stop.
    void setWaitFunction(telvane::WaitFunction wait);
    // The key shared with the keying server for logging programs: a playback
    // or a typed character is refused while the server sends.
    void setKeyArbiter(telvane::keying::KeyArbiter* arbiter) { arbiter_ = arbiter; }

signals:
    void recorderRequested();
    void receiveRequested();
    void soundOptionsRequested();
    void tableEditorRequested();
    void helpRequested();
    void practiceRequested();
    // The window closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void showLanguages();
    QToolButton* addToolButton(const char* name, const char* hint, int imageIndex, bool enabled);
    void setPlayButtons(bool playEnabled);
    void disablePlayButtons();
    void sendTypedCharacter();
    bool openLanguageTable(int index);
    // Warns of the characters (or codes) that the table of `language` has
    // nothing for: "符号表（ENGLISH）<what>：ア イ".
    void reportMissing(int language, const char* what, const QStringList& missing);
    // Reads the table to switch to for a conversion with the table of language
    // `index`; false when it cannot be read (the message has been shown).
    bool loadSwitchTable(int index, telvane::LoadedTable& loaded, telvane::SwitchTable& table,
                         const telvane::SwitchTable*& use);

    telvane::Settings& settings_;
    telvane::CodeTable& table_;
    const telvane::LanguageList& languages_;
    telvane::KeyerLibrary& keyer_;
    telvane::NoToneOutput noTone_;
    telvane::ToneOutput* tone_ = &noTone_;
    telvane::WaitFunction wait_;
    bool keyerOnThread_ = true; // false on a test's virtual clock
    telvane::keying::KeyArbiter* arbiter_ = nullptr;
    bool stopRequested_ = false;
    telvane::Transmission* sounding_ = nullptr; // while one sounds: what a stop silences
    bool keyerFailureReported_ = false;         // in this real-time session
    std::vector<QIcon> toolIcons_;
    telvane::Anchors anchors_;
    bool playing_ = false;
    bool centred_ = false;
    bool clearedDuringPlayback_ = false;    // a clear or mode switch came during it
    bool playButtonsAfterPlayback_ = false; // the state the label calls for at its end
    // The table the real-time typing stands in: it went over to the switch
    // table with the sign that was sounded before its first character.
    telvane::TableInUse typingTable_ = telvane::TableInUse::Selected;
};

} // namespace telvane
