#pragma once

namespace telvane {

// Routes ShowMessage to a modal QMessageBox whose title is the caption, and
// ShowNotice to one that leaves the other windows usable.
void InstallQtMessageBoxes();

} // namespace telvane
