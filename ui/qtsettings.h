#pragma once

#include <QDialog>

class QtRain;

// The configuration dialog: a live rain preview with its colour and rainbow
// choice, a system information line, a link to a tune and the About box.
// The choice is written when the dialog closes, or, when it never closed (a
// signal ended the program), when it is destroyed; there is no cancel. A
// choice that cannot be stored is told: in a box over the dialog as it
// closes, and on stderr.
class QtSettings : public QDialog
{
    Q_OBJECT

public:
    explicit QtSettings(QWidget *parent = nullptr);
    ~QtSettings() override;

    // Every way of closing ends here: OK, Escape, a close request.
    void done(int result) override;

    QtRain *rain = nullptr;

private:
    // Stores the preview's choice once; a box says so over the dialog when
    // that fails and one can be shown.
    void storeChoice(bool showFailure);

    bool stored = false;
};
