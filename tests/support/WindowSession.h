#pragma once
// A working folder with the bundled tables and the six windows created in it,
// as at program start; message boxes are recorded. The main window is shown.

#include "CodeTable.h"
#include "MessageRecorder.h"
#include "Startup.h"
#include "MainWindow.h"
#include "TempDir.h"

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
        windows->form1->show();
    }
    ~WindowSession() {
        windows.reset();
        TABLE.close();
        QDir::setCurrent(previous);
    }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    MainWindow& form() { return *windows->form1; }

    TempDir dir;
    QString previous;
    MessageRecorder recorder;
    std::optional<Windows> windows;
};

} // namespace telvane::test
