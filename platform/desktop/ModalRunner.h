#pragma once

#include <functional>

class QDialog;

namespace telvane {

// Every modal dialog of the program is run through runModal, so tests can answer
// it without a modal loop.
using ModalRunner = std::function<int(QDialog& dialog)>;

int runModal(QDialog& dialog);
// Installs a runner and returns the previous one; an empty one restores exec().
ModalRunner setModalRunner(ModalRunner runner);

} // namespace telvane
