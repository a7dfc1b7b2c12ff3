/*
 * Builds the fixed-border "CW DataBase" dialog; Form6 starts null and the constructor leaves it
 * so.
 */
#include "CWDB.h"

#include "FormSetup.h"

using namespace telvane;

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form6"));
    SetUpForm(*this, QStringLiteral("CW DataBase"), 480, 400, Border::Fixed);
}
