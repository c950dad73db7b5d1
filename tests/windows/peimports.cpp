/*
 * Reads a 64-bit PE image from memory and collects two tables of DLLs with what is imported from
 * each. The constructor does all the work, in order: headers, section list, then both import
 * searches, which turn RVAs into file offsets through that list. Reads outside the bytes give 0,
 * which the table loops also take as their end mark.
 */
#include "peimports.h"

#include "littleendian.h"

namespace {
quint16 u16(const QByteArray &b, qint64 at)
{
    return littleEndianAt<quint16>(b, at);
}

quint32 u32(const QByteArray &b, qint64 at)
{
    return littleEndianAt<quint32>(b, at);
}

quint64 u64(const QByteArray &b, qint64 at)
{
    return littleEndianAt<quint64>(b, at);
}

// The top bit of a name table entry marks an import by number: 0x8000000000000011 becomes "#17".
const quint64 ordinalFlag = Q_UINT64_C(1) << 63;
} // namespace

PeImports::PeImports(const QByteArray &file)
    : bytes(file)
{
    const qint64 pe = u32(bytes, 0x3c);
    // An early return leaves valid false and both tables empty.
    if (!bytes.startsWith("MZ") || u32(bytes, pe) != 0x4550)
        return;
    const qint64 header = pe + 4;
    const quint16 sectionCount = u16(bytes, header + 2);
    const quint16 optionalSize = u16(bytes, header + 16);
    const qint64 optional = header + 20;
    // PE32+ only: Velloran.scr is 64-bit.
    if (u16(bytes, optional) != 0x20b)
        return;
    imageSize = u32(bytes, optional + 56);
    for (int i = 0; i < sectionCount; ++i) {
        // Section headers, 40 bytes each, follow the optional header, whose size varies.
        const qint64 at = optional + optionalSize + 40 * i;
        sections.append({u32(bytes, at + 12), qMax(u32(bytes, at + 8), u32(bytes, at + 16)), u32(bytes, at + 20)});
    }
    // Data directory 1: imports.
    readImports(u32(bytes, optional + 112 + 8));
    findDelayImports();
    valid = true;
}

qint64 PeImports::offsetOf(quint32 rva) const
{
    // With a section at RVA 0x2000 and file offset 0x600, RVA 0x2010 gives 0x610.
    for (const Section &s : sections) {
        if (rva >= s.rva && rva < s.rva + s.size)
            return qint64(s.offset) + (rva - s.rva);
    }
    return -1;
}

QString PeImports::stringAt(quint32 rva) const
{
    const qint64 at = offsetOf(rva);
    if (at < 0)
        return QString();
    const int end = bytes.indexOf('\0', at);
    // A missing terminator or more than 256 characters counts as no string.
    if (end < 0 || end - at > 256)
        return QString();
    return QString::fromLatin1(bytes.mid(at, end - at));
}

QStringList PeImports::namesAt(quint32 rva) const
{
    QStringList names;
    qint64 at = offsetOf(rva);
    for (; at >= 0; at += 8) {
        const quint64 entry = u64(bytes, at);
        if (entry == 0)
            break;
        // Without the flag, the low 32 bits are the RVA of a two-byte hint, skipped here, and then
        // the name.
        if (entry & ordinalFlag)
            names.append(QStringLiteral("#%1").arg(entry & 0xffff));
        else
            names.append(stringAt(quint32(entry) + 2));
    }
    return names;
}

void PeImports::readImports(quint32 rva)
{
    // 20-byte descriptors up to an empty one: name table, time, forwarder,
    // name, address table.
    for (qint64 at = offsetOf(rva); at >= 0; at += 20) {
        const quint32 name = u32(bytes, at + 12);
        if (name == 0)
            break;
        // Where the name table's RVA is 0, the address table is read instead.
        const quint32 table = u32(bytes, at) ? u32(bytes, at) : u32(bytes, at + 16);
        normal.insert(stringAt(name), namesAt(table));
    }
}

void PeImports::findDelayImports()
{
    // 32-byte descriptors: attributes, name, module handle, address table,
    // name table, bound table, unload table, time.
    const auto inImage = [this](quint32 rva) { return rva > 0 && rva < imageSize; };
    for (qint64 at = 0; at + 32 <= bytes.size(); at += 4) {
        if (u32(bytes, at) != 1)
            continue;
        const quint32 name = u32(bytes, at + 4);
        if (!inImage(name) || !inImage(u32(bytes, at + 8)) || !inImage(u32(bytes, at + 12))
            || !inImage(u32(bytes, at + 16)))
            continue;
        const QString dll = stringAt(name);
        if (!dll.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)
            && !dll.endsWith(QLatin1String(".drv"), Qt::CaseInsensitive))
            continue;
        const QStringList names = namesAt(u32(bytes, at + 16));
        // QString() equals any empty string, so a single unresolved name rejects the candidate as
        // a chance match.
        if (!names.isEmpty() && !names.contains(QString()))
            delayed.insert(dll, names);
    }
}
