#pragma once

#include <QDialog>

class QtRain;

// The configuration dialog: a live rain preview with its colour and rainbow
// choice, a system information line, a link to a tune and the About box.
// The choice is written when the dialog is destroyed; there is no cancel.
class QtSettings : public QDialog
{
    Q_OBJECT

public:
    explicit QtSettings(QWidget *parent = nullptr);
    ~QtSettings() override;

    QtRain *rain = nullptr;
};
