#pragma once

#include "litpixels.h"
#include "wait.h"
#include "xserver.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>

// A window of another program for Velloran to draw in, and the checks on
// what it drew there, shared by the tests that embed Velloran.

inline const QString previewClass = QStringLiteral("Velloran");
inline const QString hostClass = QStringLiteral("xlogo");
inline const QSize hostSize(152, 112);

inline QString decimal(quint32 id)
{
    return QString::number(id);
}

// A window's inner area in root coordinates, without its border: xwininfo
// gives the outer corner.
inline QRect clientArea(const XServer &x, quint32 window)
{
    const QString info = QString::fromLocal8Bit(x.tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), decimal(window)}));
    auto field = [&](const QString &name) {
        const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    const int border = field(QStringLiteral("Border width"));
    return QRect(field(QStringLiteral("Absolute upper-left X")) + border,
                 field(QStringLiteral("Absolute upper-left Y")) + border, field(QStringLiteral("Width")),
                 field(QStringLiteral("Height")));
}

// Lit pixels of a screenshot inside and outside an area.
struct LitCount
{
    int inside = 0;
    int outside = 0;
};

inline LitCount countLit(const QImage &image, const QRect &area)
{
    LitCount count;
    forEachLit(image, QRect(), [&](int x, int y, QRgb) { ++(area.contains(x, y) ? count.inside : count.outside); });
    return count;
}

// The id of the root window, from xwininfo.
inline quint32 rootWindow(const XServer &x)
{
    const QString info = QString::fromLocal8Bit(x.tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")}));
    return QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(info).captured(1).toUInt(nullptr, 16);
}

// Velloran's window if it is shown inside host now, or 0.
inline quint32 embeddedWindow(const XServer &x, quint32 host)
{
    const QList<quint32> children = x.children(host);
    for (quint32 window : x.findWindows(previewClass)) {
        if (children.contains(window))
            return window;
    }
    return 0;
}

// The same, waiting for it.
inline quint32 waitForEmbedded(const XServer &x, quint32 host)
{
    quint32 embedded = 0;
    waitUntil([&] { return (embedded = embeddedWindow(x, host)) != 0; });
    return embedded;
}

// A host window made by another program: xlogo, at a known place and size.
class Host
{
public:
    bool start(const XServer &x)
    {
        // X recycles the ids of clients that went, so a new host may get the
        // id of the previous one: let that one disappear first.
        if (!waitUntil([&] { return x.findWindows(hostClass).isEmpty(); }))
            return false;
        process.setProcessEnvironment(x.environment());
        process.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("152x112+40+30")});
        if (!process.waitForStarted(5000))
            return false;
        // Without a window manager the host's id is its top-level window.
        return waitUntil([&] {
            const QList<quint32> found = x.findWindows(hostClass);
            id = found.value(0);
            return found.size() == 1;
        });
    }

    void kill()
    {
        process.kill();
        process.waitForFinished(3000);
    }

    ~Host() { kill(); }

    QProcess process;
    quint32 id = 0;
};
