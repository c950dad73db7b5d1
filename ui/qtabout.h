#pragma once

#include <QDialog>

// The small fixed-size About box: program name, author, thesis link and a
// line about rain. OK or Escape closes it.
class QtAbout : public QDialog
{
    Q_OBJECT

public:
    explicit QtAbout(QWidget *parent);
};
