#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QSettings>
#include <QString>
#include <QtGlobal>

// What differs between Qt 5.15 and Qt 6 in the toolkit's interfaces that
// Velloran implements, named once here. (QStringList, a class in Qt 5 and an
// alias in Qt 6, is declared for headers by <QtContainerFwd> in both.)

// The result argument of QAbstractNativeEventFilter::nativeEventFilter.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeEventResult = qintptr;
#else
using NativeEventResult = long;
#endif

// One of Qt's own folders (QLibraryInfo::location, path() in Qt 6).
inline QString qtLibraryPath(QLibraryInfo::LibraryLocation which)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(which);
#else
    return QLibraryInfo::location(which);
#endif
}

// INI files as UTF-8, as Qt 6 always reads and writes them; Qt 5 takes
// Latin-1 by default, and then reads what Qt 6 wrote wrongly and writes
// other bytes. Escapes that Qt 5 wrote read the same either way.
inline void useUtf8Ini(QSettings &settings)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#else
    Q_UNUSED(settings)
#endif
}

// Ends the event loop with 0, as QCoreApplication::quit() did in Qt 5. In
// Qt 6 quit() first asks every window to close, and goes no further when
// one does not: a preview embedded in a host window that is gone is such a
// window, and the program would run on.
inline void endEventLoop()
{
    QCoreApplication::exit(0);
}

// Whether event tells a widget that its window's device pixel ratio
// changed. Qt 5 never changes a window's ratio while it is shown on
// Wayland, and sends no such event; Qt 6 sends it from 6.6 on.
inline bool isDevicePixelRatioChange(const QEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    return event->type() == QEvent::DevicePixelRatioChange;
#else
    Q_UNUSED(event)
    return false;
#endif
}
