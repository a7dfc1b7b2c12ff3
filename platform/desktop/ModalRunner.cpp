#include "platform/desktop/ModalRunner.h"

#include <QDialog>
#include <utility>

namespace telvane {
namespace {

int execDialog(QDialog& dialog) {
    return dialog.exec();
}

ModalRunner& currentRunner() {
    static ModalRunner runner = execDialog;
    return runner;
}

} // namespace

int runModal(QDialog& dialog) {
    return currentRunner()(dialog);
}

ModalRunner setModalRunner(ModalRunner runner) {
    if (!runner)
        runner = execDialog;
    return std::exchange(currentRunner(), std::move(runner));
}

} // namespace telvane
