#pragma once

#include "rain/qtrain.h"

// A full-screen saver window: hides the pointer and ends the program on any
// key press, any mouse press or sustained mouse movement.
class QtMain : public QtRain
{
    Q_OBJECT

public:
    explicit QtMain(QWidget *parent = nullptr);

    int mouseMoves = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
