#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private copy of the Velloran executable in a folder of its own, so that
// each end-to-end test has its own Velloran.ini beside it.
class VelloranInstall
{
public:
    VelloranInstall();

    bool isValid() const { return valid; }
    QString program() const;
    QString folder() const { return dir.path(); }
    QString iniPath() const;

    void writeIni(const QByteArray &contents) const;
    // The file's bytes, or a null array when it does not exist.
    QByteArray readIni() const;

private:
    QTemporaryDir dir;
    bool valid = false;
};
