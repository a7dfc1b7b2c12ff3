#pragma once

#include <QApplication>

namespace telvane {

// The application object. An error that escapes an event handler is shown in an
// error box with the caption "Telvane" and the program goes on, as the user
// expects of a desktop tool; the handler's own guards have restored its state.
class TelvaneApplication : public QApplication {
    Q_OBJECT
public:
    TelvaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own Japanese texts (file dialogs, standard buttons, context
// menus) from Qt's translations folder; false when they are not installed, and
// Qt's dialogs then stay in English.
bool installQtTranslations(QCoreApplication& app);

} // namespace telvane
