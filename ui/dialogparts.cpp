/*
 * Takes the title from the application name and the icon from the current style at the time of
 * each call.
 */
#include "ui/dialogparts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>

QString applicationGroupTitle()
{
    return QLatin1Char(' ') + QCoreApplication::applicationName() + QLatin1Char(' ');
}

QDialogButtonBox *okButtonBox(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    // Closing a visible QDialog calls reject(), so the settings dialog's done() still runs.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QWidget::close);
    return buttons;
}
