#pragma once

namespace telvane {

// Routes showMessage to a modal QMessageBox whose title is the caption, and
// showNotice to one that leaves the other windows usable.
void installQtMessageBoxes();

} // namespace telvane
