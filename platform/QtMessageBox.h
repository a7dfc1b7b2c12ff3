#pragma once

namespace telvane {

// Routes ShowMessage to a modal QMessageBox whose title is the caption.
void InstallQtMessageBoxes();

} // namespace telvane
