// A program that inhibits the screen saver as a browser playing a video
// does, then holds on until it is killed:
//   inhibitholder
// It calls org.freedesktop.ScreenSaver.Inhibit on the session bus, prints
// "cookie N" (or "error NAME") on one line and waits. A line on its
// standard input makes it release, as the video ends: it calls UnInhibit
// with its cookie on the same connection, prints "released" (or "error
// NAME") and waits on.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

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

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            // Its input closed: nothing more to wait for there.
            input.setEnabled(false);
            return;
        }
        QDBusMessage release = QDBusMessage::createMethodCall(service, QStringLiteral("/ScreenSaver"), service,
                                                              QStringLiteral("UnInhibit"));
        release << reply.value();
        const QDBusMessage answer = QDBusConnection::sessionBus().call(release);
        if (answer.type() == QDBusMessage::ReplyMessage)
            std::printf("released\n");
        else
            std::printf("error %s\n", qPrintable(answer.errorName()));
        std::fflush(stdout);
    });
    return app.exec();
}
