#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The DLLs a 64-bit PE file (Velloran.scr) imports and what it takes from
// each, read from its bytes: the import directory, and the delay-import
// descriptors. GNU ld leaves the delay-import directory entry empty, so the
// descriptors are found by their shape: attributes 1 and a name, hook,
// address table and name table that all lie in the image, the name ending in
// ".dll" or ".drv".
class PeImports
{
public:
    // DLL name (as the file spells it) to its imported names; an import by
    // ordinal reads "#N".
    using Table = QMap<QString, QStringList>;

    explicit PeImports(const QByteArray &file);

    bool isValid() const { return valid; }
    Table imports() const { return normal; }
    Table delayImports() const { return delayed; }

private:
    // The file offset of an RVA, or -1 outside every section.
    qint64 offsetOf(quint32 rva) const;
    QString stringAt(quint32 rva) const;
    // The names of a 64-bit import name table at this RVA.
    QStringList namesAt(quint32 rva) const;
    void readImports(quint32 rva);
    void findDelayImports();

    struct Section
    {
        quint32 rva = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };

    QByteArray bytes;
    QList<Section> sections;
    quint32 imageSize = 0;
    bool valid = false;
    Table normal;
    Table delayed;
};
