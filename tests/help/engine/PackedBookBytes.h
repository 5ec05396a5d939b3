#pragma once

// Big-endian fields of a packed help book, for tests that write books byte
// by byte.

#include <QByteArray>
#include <QtEndian>

namespace helptest {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray be16(quint16 v)
{
    QByteArray b(2, 0);
    qToBigEndian(v, b.data());
    return b;
}

}  // namespace helptest
