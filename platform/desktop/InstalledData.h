#pragma once

#include <QString>

namespace telvane {

// The program's read-only data (help, bundled tables) lies beside it: in the
// build tree and in an installed tree alike it is <bin>/../share/telvane, so an
// install under any prefix finds it.
QString installedDataDirectory();

} // namespace telvane
