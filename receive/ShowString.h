/*
 * Declares a plain widget; the constructor does not assign the global pointer.
 */
#pragma once
// The window "受信データ解読".

#include <QWidget>

class TForm5 : public QWidget {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);
};

extern TForm5* Form5;
