// Embeds a rain view in the host window whose decimal id is the argument, as
// preview mode does, but without its visibility checks: it keeps painting
// for a while after the host has gone, so every paint and flush goes into a
// destroyed window. Exits 0 then, or 2 when it could not embed.
#include "host/nativehost.h"
#include "host/qtmajor.h"
#include "rain/qtrain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    NativeHost host(QCoreApplication::arguments().value(1).toUInt());
    QtRain view;
    view.setWindowFlags(Qt::FramelessWindowHint);
    if (!host.embed(&view))
        return 2;
    view.move(0, 0);
    view.resize(host.clientSize());
    view.show();

    int paintsAfterHost = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        view.repaint();
        if (!host.isVisible() && ++paintsAfterHost > 40)
            endEventLoop();
    });
    timer.start(5);
    return QApplication::exec();
}
