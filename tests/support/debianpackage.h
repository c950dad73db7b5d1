#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The Debian package of this build tree, packed with cpack into a temporary
// folder, and installed on this machine for the tests that need Velloran
// where screen-saver hosts look for it (/usr/libexec/...).
//
// Installing changes the machine, so it is done only as root, only where no
// velloran package and none of its files are present, and always undone: the
// object removes (purges) what it installed when it goes away. A test killed
// before that leaves its package marked (markerFile, written before apt runs,
// holds its md5sums), and the next run removes that leftover, and only it:
// a package the user installed has no such mark.
class DebianPackage
{
public:
    DebianPackage() = default;
    ~DebianPackage();
    DebianPackage(const DebianPackage &) = delete;
    DebianPackage &operator=(const DebianPackage &) = delete;

    // Packs the build tree; false, with the reason in error(), on failure.
    bool build();
    QString file() const { return debFile; }
    QString error() const { return lastError; }

    // Every path the package installs (files and links, not folders), absolute.
    QStringList paths() const;

    // Why the package cannot be installed here for a test, or an empty string.
    QString cannotInstall() const;
    bool install();
    // For a host test: packs and installs the package. False on a failure
    // (see error()); true once installed, or with *skipReason saying why this
    // machine cannot take it.
    bool buildAndInstall(QString *skipReason);
    // As a user removes it: apt-get remove velloran.
    bool remove();
    // Removes the package if this object installed it and it is still there.
    bool removeIfInstalledHere();

    static bool isInstalled();
    // Purges the package an earlier, killed, test run installed, if it is
    // still there; false, with the reason in error(), when that failed.
    bool removeLeftover();
    static const char *markerFile();

private:
    QTemporaryDir out;
    QString debFile;
    QString lastError;
    bool installedHere = false;
    // The mark is written: the package is this object's to remove.
    bool marked = false;
};
