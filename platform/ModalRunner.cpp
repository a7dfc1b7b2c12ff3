/*
 * Runs modal dialogs through a replaceable function, QDialog::exec by default. An empty runner
 * restores that default, and setting one returns the previous runner for putting back.
 */
#include "ModalRunner.h"

#include <QDialog>
#include <utility>

namespace telvane {
namespace {

int ExecDialog(QDialog& dialog) {
    return dialog.exec();
}

ModalRunner& CurrentRunner() {
    static ModalRunner runner = ExecDialog;
    return runner;
}

} // namespace

int RunModal(QDialog& dialog) {
    return CurrentRunner()(dialog);
}

ModalRunner SetModalRunner(ModalRunner runner) {
    if (!runner)
        runner = ExecDialog;
    return std::exchange(CurrentRunner(), std::move(runner));
}

} // namespace telvane
