#pragma once
// A working folder with the bundled tables and the windows created in it,
// as at program start; message boxes are recorded. The main window is shown.

#include "gui/AppWindows.h"
#include "gui/DecodeWindow.h"
#include "gui/MainWindow.h"
#include "gui/ReceiveWindow.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <filesystem>
#include <optional>

namespace telvane::test {

inline void copyBundledTables(const std::filesystem::path& folder) {
    for (const char* name : {"ENGLISH.CWD", "JAPANESE.CWD"})
        std::filesystem::copy_file(std::filesystem::path(TELVANE_TABLES_DIR) / name, folder / name);
}

struct WindowSession {
    explicit WindowSession(bool withTables = true) {
        if (withTables)
            copyBundledTables(dir.path());
        previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        windows.emplace();
        windows->mainWindow().show();
    }
    ~WindowSession() {
        windows.reset();
        QDir::setCurrent(previous);
    }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    MainWindow& mainWindow() { return windows->mainWindow(); }
    ReceiveWindow& receive() { return windows->receiveWindow(); }
    DecodeWindow& decode() { return windows->decodeWindow(); }
    Settings& settings() { return windows->settings(); }

    TempDir dir;
    QString previous;
    MessageRecorder recorder;
    std::optional<AppWindows> windows;
};

} // namespace telvane::test
