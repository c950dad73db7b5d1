// A program that inhibits the screen saver as a browser playing a video
// does, then holds on until it is killed:
//   inhibitholder
// It calls org.freedesktop.ScreenSaver.Inhibit on the session bus, prints
// "cookie N" (or "error NAME") on one line and waits, never releasing.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    QDBusMessage inhibit = QDBusMessage::createMethodCall(service, QStringLiteral("/ScreenSaver"), service,
                                                          QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("inhibitholder") << QStringLiteral("Playing a video");
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(inhibit);
    if (reply.isValid())
        std::printf("cookie %u\n", reply.value());
    else
        std::printf("error %s\n", qPrintable(reply.error().name()));
    std::fflush(stdout);
    return app.exec();
}
