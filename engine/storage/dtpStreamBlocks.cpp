/*
 * Writes and reads the blocks of a binary stream: a four-byte little-endian length, then that many
 * bytes, with strings as UTF-8. TBlockReader moves FPos past what it has read, so reads must
 * follow the order of the writes.
 */
#include "engine/storage/dtpStreamBlocks.h"

#include "engine/model/dtpError.h"
#include "engine/storage/dtpReadFailure.h"

namespace plakora {

void WriteInt32(QByteArray& out, int32_t value)
{
    // Unsigned, so negative values shift cleanly: 258 gives 02 01 00 00, -1 four FF bytes.
    const uint32_t v = static_cast<uint32_t>(value);
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

void WriteLenPrefixedStream(QByteArray& out, const QByteArray& data)
{
    if (data.size() > INT32_MAX) throw EDtpError("Binary block too large");
    WriteInt32(out, static_cast<int32_t>(data.size()));
    out.append(data);
}

void WriteLenPrefixedString(QByteArray& out, const QString& value)
{
    WriteLenPrefixedStream(out, value.toUtf8());
}

int32_t TBlockReader::ReadInt32()
{
    // Tested before FPos moves, so a failed read leaves it in place.
    if (Remaining() < 4)
        throw EDtpError(DamagedDataText("binary", QStringLiteral("truncated length")));
    const auto* p = reinterpret_cast<const unsigned char*>(FData.constData() + FPos);
    FPos += 4;
    const uint32_t v =
        uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return static_cast<int32_t>(v);
}

QByteArray TBlockReader::ReadLenPrefixedStream()
{
    const int32_t len = ReadInt32();
    // A zero or negative length yields an empty block and uses up just its four bytes.
    if (len < 1) return QByteArray();
    // Checked before the copy, so a damaged length cannot read past the data.
    if (int64_t(len) > Remaining())
        throw EDtpError(DamagedDataText("binary", QStringLiteral("block runs past the end")));
    QByteArray out(FData.constData() + FPos, len);
    FPos += len;
    return out;
}

QString TBlockReader::ReadLenPrefixedString()
{
    return QString::fromUtf8(ReadLenPrefixedStream());
}

} // namespace plakora
