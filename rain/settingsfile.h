#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Where Velloran.ini lives, for reading and for writing: beside the program,
// or the user's own file (%LOCALAPPDATA%\Velloran\Velloran.ini,
// $XDG_CONFIG_HOME/Velloran/Velloran.ini or ~/.config/Velloran/Velloran.ini).
//
// Reading writes nothing and tries no write: the file beside the program is
// read when it is the user's own (a file this user may read and write, in a
// folder that is not the system's); otherwise the user's file once it
// exists; otherwise the file beside the program (an administrator's starting
// point for every user). Storing writes beside the program, unless that
// folder is the system's or the write fails; then the user's file.
// The two rules agree: what a store wrote is what the next start reads.
class SettingsFile
{
public:
    // The file beside a program in appDir, and the user's own file.
    SettingsFile(const QString &appDir, const QString &userFile);

    // The one of this process, for the running program and the current
    // user: it decides once where the settings are read and stored.
    static SettingsFile &forThisProgram();

    // The user's own settings file.
    static QString userFileLocation();
    // Whether dir belongs to the system or to another account: the package
    // manager's and administrators' folders, which Velloran never writes.
    static bool isSystemFolder(const QString &dir);

    QString besidePath() const { return beside; }
    QString userPath() const { return user; }

    // The file to read from (it need not exist), decided at the first call
    // and kept until a store.
    QString readPath();

    // Writes these entries, in this order, into the file the rules choose;
    // from then on that file is the one read and stored. Returns its path,
    // or an empty string when nothing could be written.
    QString store(const QList<QPair<QString, QVariant>> &entries);

private:
    // Whether the file beside the program is one this user keeps there.
    bool besideIsOwn() const;
    static bool writeEntries(const QString &path, const QList<QPair<QString, QVariant>> &entries);

    QString beside;
    QString user;
    bool systemFolder = false;
    // The file chosen for reading and, once stored, for storing; empty
    // until decided.
    QString chosen;
    bool stored = false;
};
