#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An X server that admits only clients with its cookie (Xvfb -auth), and an
// untrusted authorization for it from its SECURITY extension, as `ssh -X`
// hands to remote programs: the server shows such clients no extension
// beyond BIG-REQUESTS and XC-MISC, so no SYNC and no IDLETIME. The
// authorization lives as long as the connection that asked for it, so this
// holds that connection open until it goes away; the server stops with it.
class UntrustedAuthority
{
public:
    UntrustedAuthority();
    ~UntrustedAuthority();
    UntrustedAuthority(const UntrustedAuthority &) = delete;
    UntrustedAuthority &operator=(const UntrustedAuthority &) = delete;

    // False, with a reason in error(), when the server or either
    // authorization could not be had.
    bool start();
    QString error() const { return lastError; }
    QString display() const { return displayName; }

    // For XAUTHORITY: files holding the server's own cookie, and the
    // untrusted one.
    QString trustedFile() const;
    QString untrustedFile() const;

private:
    bool writeAuthority(const QString &file, const QByteArray &cookie);

    QTemporaryDir folder;
    QProcess server;
    // Xlib's Display, kept out of this header.
    void *generator = nullptr;
    QString displayName;
    QString lastError;
};
