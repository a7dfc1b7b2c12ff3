#pragma once

#include <QString>

class QWidget;

namespace telvane {

// The help document is installed beside the program, in
// <prefix>/share/telvane/help (see InstalledDataDirectory).
QString HelpDirectory();
// Tests point the help elsewhere; an empty text restores the installed folder.
void SetHelpDirectory(const QString& directory);

// Shows the contents page in the help window; a missing document is reported in
// an error box that names the path looked for.
void ShowHelpContents(QWidget* parent);

} // namespace telvane
