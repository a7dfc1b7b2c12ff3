#pragma once
// Every file dialog of the program goes through these two calls, so tests can
// answer them with a file name or a cancel (none).

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace telvane {

enum class FileDialogKind {
    Open, // accepts the name of a file that does not exist
    Save, // replaces an existing file without asking
};

struct FileDialogRequest {
    FileDialogKind kind;
    QString filter;      // as Qt writes filters: "Telvane DataBase (*.CWD)"
    QString initialName; // shown when the dialog opens
};

using FileDialogRunner =
    std::function<std::optional<QString>(QWidget* parent, const FileDialogRequest& request)>;

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request);
// Installs a runner and returns the previous one; an empty one restores QFileDialog.
FileDialogRunner setFileDialogRunner(FileDialogRunner runner);

} // namespace telvane
