#pragma once

#include <QColor>
#include <QPushButton>

// A push button without text whose face shows a colour. Pressing it with any
// mouse button opens the colour picker; an accepted pick becomes the button's
// colour and is announced through colorChanged.
class QtPushButtonColor : public QPushButton
{
    Q_OBJECT

public:
    QtPushButtonColor(const QColor &initialColor, QWidget *parent);

    void setColor(const QColor &newColor);
    QColor color() const;

    QColor buttonColor;

signals:
    void colorChanged(const QColor &_cPushButtonColor);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
