#pragma once

#include <QString>

class QWidget;

namespace telvane {

// The help document is installed beside the program, in
// <prefix>/share/telvane/help (see installedDataDirectory).
QString helpDirectory();
// Tests point the help elsewhere; an empty text restores the installed folder.
void setHelpDirectory(const QString& directory);

// Shows the contents page in the help window; a missing document is reported in
// an error box that names the path looked for.
void showHelpContents(QWidget* parent);

} // namespace telvane
