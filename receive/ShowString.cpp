/*
 * Names, titles and sizes the resizable decoding window; Form5 starts out null.
 */
#include "ShowString.h"

#include "FormSetup.h"

using namespace telvane;

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form5"));
    SetUpForm(*this, QStringLiteral("受信データ解読"), 482, 238, Border::Sizeable);
}
