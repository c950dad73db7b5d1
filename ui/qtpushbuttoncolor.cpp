#include "ui/qtpushbuttoncolor.h"

#include <QColorDialog>
#include <QPainter>
#include <QScopedPointer>

QtPushButtonColor::QtPushButtonColor(const QColor &initialColor, QWidget *parent)
    : QPushButton(parent)
    , buttonColor(initialColor)
{
    setObjectName(QStringLiteral("QtPushButtonColor"));
}

void QtPushButtonColor::setColor(const QColor &newColor)
{
    buttonColor = newColor;
    update();
}

QColor QtPushButtonColor::color() const
{
    return buttonColor;
}

void QtPushButtonColor::mousePressEvent(QMouseEvent *event)
{
    // The base shows the button pressed for the left button only.
    QPushButton::mousePressEvent(event);

    // The picker opens on the press itself, for any button, so that Space
    // (which clicks the button) never opens it.
    QScopedPointer<QColorDialog> picker(new QColorDialog(buttonColor, this));
    picker->adjustSize();
    const int answer = picker->exec();
    // The release of this press went to the picker. Focus leaving for the
    // picker usually lifts the button again, but not when the picker never
    // got the focus; a button left pressed would swallow the dialog's Escape.
    setDown(false);
    if (answer != 0) {
        // Repaint too: the face the picker uncovers on closing comes from
        // the backing store, which still holds the old colour.
        setColor(picker->currentColor());
        emit colorChanged(buttonColor);
    }
}

void QtPushButtonColor::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);

    // The swatch keeps a border of about a twentieth of an inch free for the
    // button's own frame, at any DPI.
    const int mx = qRound(logicalDpiX() / 20.0) + 1;
    const int my = qRound(logicalDpiY() / 20.0) + 1;
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(mx, my), QPoint(width() - 1 - mx, height() - 1 - my)), buttonColor);
}
