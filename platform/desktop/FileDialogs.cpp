#include "platform/desktop/FileDialogs.h"

#include <QFileDialog>

#include <utility>

namespace telvane {
namespace {

std::optional<QString> runQtFileDialog(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    dialog.setNameFilter(request.filter);
    if (request.kind == FileDialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    // Either way a name that does not exist yet is taken.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

FileDialogRunner& currentRunner() {
    static FileDialogRunner runner = runQtFileDialog;
    return runner;
}

} // namespace

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request) {
    return currentRunner()(parent, request);
}

FileDialogRunner setFileDialogRunner(FileDialogRunner runner) {
    if (!runner)
        runner = runQtFileDialog;
    return std::exchange(currentRunner(), std::move(runner));
}

} // namespace telvane
