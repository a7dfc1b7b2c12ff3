/*
 * Declares a bare widget and a global pointer its constructor leaves unset.
 */
#pragma once
// The window "CW受信(データ取得中)".

#include <QWidget>

class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
};

extern TForm4* Form4;
