/*
 * Runs a private Xvfb that demands a cookie and writes the xauth files that let clients in with
 * full or restricted rights. start() files a random cookie for the server, learns the display
 * number from the server's output, files the same cookie for trusted clients, then asks the server
 * over a connection of its own for an untrusted one. writeAuthority() files a cookie under the
 * current displayName, so that has to be set before each call. The first step to fail ends start()
 * with false and its reason in lastError.
 */
#include "untrustedauthority.h"

#include "childprocess.h"
#include "command.h"
#include "wait.h"

#include <QRandomGenerator>

// Xlib last: its macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <X11/extensions/security.h>

namespace {
const char cookieName[] = "MIT-MAGIC-COOKIE-1";
}

UntrustedAuthority::UntrustedAuthority() = default;

UntrustedAuthority::~UntrustedAuthority()
{
    // Closed while the server still runs: Xlib ends the whole process when it finds a connection
    // broken.
    if (generator)
        XCloseDisplay(static_cast<Display *>(generator));
    stopServer(server);
}

QString UntrustedAuthority::trustedFile() const
{
    return folder.filePath(QStringLiteral("trusted"));
}

QString UntrustedAuthority::untrustedFile() const
{
    return folder.filePath(QStringLiteral("untrusted"));
}

bool UntrustedAuthority::writeAuthority(const QString &file, const QByteArray &cookie)
{
    // xauth reads "." as MIT-MAGIC-COOKIE-1 and wants the key in hex, so 16 bytes become 32
    // digits.
    const CommandResult add = runCommand(
        QStringLiteral("xauth"),
        {QStringLiteral("-f"), file, QStringLiteral("add"), displayName, QStringLiteral("."),
         QString::fromLatin1(cookie.toHex())},
        15000);
    if (add.exitCode != 0)
        lastError = QStringLiteral("xauth: ") + QString::fromLocal8Bit(add.output);
    return add.exitCode == 0;
}

bool UntrustedAuthority::start()
{
    if (!folder.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    QByteArray cookie(16, '\0');
    for (char &byte : cookie)
        byte = char(QRandomGenerator::global()->bounded(256));
    // The server reads every cookie in its file, whatever display it names:
    // the number is not known before it starts.
    displayName = QStringLiteral(":0");
    if (!writeAuthority(folder.filePath(QStringLiteral("server")), cookie))
        return false;

    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"),
                  folder.filePath(QStringLiteral("server")), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("800x600x24")});
    QByteArray number;
    const bool announced = server.waitForStarted(5000) && waitUntil(
        [&] {
            // The number can arrive in pieces, so only the newline proves it complete: "1" may be
            // the start of "12\n", which becomes ":12" below. A server that exits ends the wait
            // early.
            server.waitForReadyRead(50);
            number += server.readAllStandardOutput();
            return number.contains('\n') || server.state() == QProcess::NotRunning;
        },
        15000);
    if (!announced || !number.contains('\n')) {
        lastError = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(server.readAllStandardError());
        return false;
    }
    displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    if (!writeAuthority(trustedFile(), cookie))
        return false;

    // This setting holds for the whole process, so it is cleared right after the open. The length
    // leaves out the terminating NUL.
    XSetAuthorization(const_cast<char *>(cookieName), int(sizeof cookieName - 1), cookie.data(), cookie.size());
    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    XSetAuthorization(nullptr, 0, nullptr, 0);
    if (!display) {
        lastError = QStringLiteral("the test could not open %1 with its cookie").arg(displayName);
        return false;
    }
    generator = display;
    Xauth *asked = XSecurityAllocXauth();
    asked->name = const_cast<char *>(cookieName);
    asked->name_length = sizeof cookieName - 1;
    XSecurityAuthorizationAttributes attributes{};
    attributes.trust_level = XSecurityClientUntrusted;
    attributes.timeout = 3600;
    XSecurityAuthorization id = 0;
    Xauth *granted =
        XSecurityGenerateAuthorization(display, asked, XSecurityTimeout | XSecurityTrustLevel, &attributes, &id);
    // The name is this file's constant, not heap memory, so it is detached before the structure is
    // freed.
    asked->name = nullptr;
    XSecurityFreeXauth(asked);
    if (!granted) {
        lastError = QStringLiteral("the SECURITY extension generated no authorization");
        return false;
    }
    const QByteArray untrusted(granted->data, granted->data_length);
    XSecurityFreeXauth(granted);
    return writeAuthority(untrustedFile(), untrusted);
}
