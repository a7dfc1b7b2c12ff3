/*
 * Gives the recording dialog its title and fixed border; Form3 starts out null.
 */
#include "Rec.h"

#include "FormSetup.h"

using namespace telvane;

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    SetUpForm(*this, QStringLiteral("録音"), 396, 93, Border::Fixed);
}
