#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file's bytes: empty but not null for an empty file, null when there is
// no file, so tests can tell "written empty" from "never written".
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray contents = file.readAll();
    return contents.isNull() ? QByteArray("") : contents;
}
