// Bytes compressed the way the card file stores its archive (zlib), for tests that build or
// damage card files.
#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

#include <zlib.h>

namespace plakora::test {

inline QByteArray Deflate(const QByteArray& Data, int Level = Z_DEFAULT_COMPRESSION)
{
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(Data.constData()), uLong(Data.size()),
                        Level),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

} // namespace plakora::test
