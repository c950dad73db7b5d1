#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Writes a file whole, making its folder first when missing.
inline bool writeFileBytes(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(contents) == contents.size();
}
