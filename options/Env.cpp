/*
 * Defines the Form2 pointer, initially null, and a constructor that gives the dialog its name,
 * title, size and fixed border.
 */
#include "Env.h"

#include "FormSetup.h"

using namespace telvane;

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    SetUpForm(*this, QStringLiteral("サウンドオプション"), 319, 349, Border::Fixed);
}
