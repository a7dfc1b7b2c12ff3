/*
 * Gives the receive window its object name, title, starting size and resizable border.
 */
#include "ShowCW.h"

#include "FormSetup.h"

using namespace telvane;

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form4"));
    SetUpForm(*this, QStringLiteral("CW受信(データ取得中)"), 692, 519, Border::Sizeable);
}
