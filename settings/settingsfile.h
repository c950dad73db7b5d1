#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Where Velloran.ini lives, for reading and for writing: beside the program,
// or the user's own file (%LOCALAPPDATA%\Velloran\Velloran.ini,
// $XDG_CONFIG_HOME/Velloran/Velloran.ini or ~/.config/Velloran/Velloran.ini).
//
// Beside an installed program nothing is written: in a system folder, in
// another account's, or in the bin/ of an install prefix, even one the user
// may write (~/.local/bin, on PATH). A portable copy, in a folder of its
// own, keeps its file beside itself.
//
// Reading writes nothing and tries no write: the file beside a portable copy
// is read when it is the user's own (a file this user may read and write);
// otherwise the user's file once it exists; otherwise the file beside the
// program (an administrator's starting point for every user). Storing writes
// beside a portable copy, unless the write fails; then, and for an installed
// program, the user's file. A portable copy's own file, though, is stored
// there or nowhere. The two rules agree: what a store wrote is what the next
// start reads. A store writes the whole file or leaves the old one as it was.
class SettingsFile
{
public:
    // The file beside a program in appDir, and the user's own file (empty
    // when the user has no folder for it).
    SettingsFile(const QString &appDir, const QString &userFile);

    // The one of this process, for the running program and the current
    // user: it decides once where the settings are read and stored.
    static SettingsFile &forThisProgram();

    // The user's own settings file, an absolute path; empty when there is no
    // folder of the user's to keep it in (on Linux, no absolute HOME nor
    // XDG_CONFIG_HOME).
    static QString userFileLocation();
    // Whether dir belongs to the system or to another account: the package
    // manager's and administrators' folders, which Velloran never writes.
    static bool isSystemFolder(const QString &dir);
    // Whether dir is the bin/ folder of an install: installBinDir (the one
    // the build was configured to install to), or any folder named bin with
    // Velloran's installed files beside it in the prefix.
    static bool isInstallFolder(const QString &dir, const QString &installBinDir);

    // The file to read from (it need not exist; empty when there is none),
    // decided at the first call and kept until a store.
    QString readPath();

    // Writes these entries, in this order, into the file the rules choose;
    // from then on that file is the one read and stored. Returns its path,
    // or an empty string when nothing could be written: then storeFailures()
    // says where it tried and why.
    QString store(const QList<QPair<QString, QVariant>> &entries);

    // For the last store that wrote nothing, one "path: reason" per place
    // tried; empty after a store that wrote.
    QStringList storeFailures() const { return failures; }

private:
    // Whether the file beside the program is one this user keeps there.
    bool besideIsOwn() const;
    // Writes the entries into path; false, with the reason added to
    // failures, when it could not.
    bool writeEntries(const QString &path, const QList<QPair<QString, QVariant>> &entries);
    // The text of the file old with these entries set, as the settings
    // class writes it, into contents; or why it could not be made.
    static QString iniContents(const QByteArray &old, const QList<QPair<QString, QVariant>> &entries,
                               QByteArray *contents);

    QString beside;
    QString user;
    // Beside an installed program the file is only read.
    bool installed = false;
    // The file chosen for reading and, once stored, for storing; empty
    // until decided.
    QString chosen;
    bool decided = false;
    bool stored = false;
    QStringList failures;
};
