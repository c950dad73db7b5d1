#pragma once

#include <QByteArray>

// The little-endian number of T's size at offset at of bytes; 0 where it
// does not lie wholly inside them. Read a byte at a time: read at once,
// GCC 14 takes Qt 6's empty QByteArray (a one-byte buffer) for the source
// and warns of reads outside it behind the bounds check.
template <typename T>
T littleEndianAt(const QByteArray &bytes, qint64 at)
{
    if (at < 0 || at > qint64(bytes.size()) - qint64(sizeof(T)))
        return 0;
    T value = 0;
    for (qint64 i = qint64(sizeof(T)) - 1; i >= 0; --i)
        value = T(T(value << 8) | T(uchar(bytes.at(at + i))));
    return value;
}
