#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QResizeEvent>

#include "rain/qtrain.h"
#include "filebytes.h"

// Helpers of the in-process tests. Each test executable has a folder of its
// own, so the settings file beside it belongs to that test alone.

inline QString iniPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Velloran.ini");
}

inline bool writeIni(const QByteArray &contents)
{
    QFile file(iniPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

inline QByteArray readIni()
{
    return fileBytes(iniPath());
}

// A hidden widget gets its resize event only when shown; deliver it now.
inline void resizeNow(QtRain &view, const QSize &size)
{
    const QSize old = view.size();
    view.resize(size);
    QResizeEvent event(size, old);
    QCoreApplication::sendEvent(&view, &event);
}
