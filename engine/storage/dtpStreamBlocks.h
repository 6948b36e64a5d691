// Length-prefixed blocks of the engine's binary forms (the binary image of a shape, undo
// payloads, effect images): a 32-bit signed little-endian length, then that many bytes.
// A length below 1 stands for an empty block. Readers never read past the data they have.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace plakora {

void WriteInt32(QByteArray& out, int32_t value);
void WriteLenPrefixedString(QByteArray& out, const QString& value);
void WriteLenPrefixedStream(QByteArray& out, const QByteArray& data);

// Reads from a byte string, position by position; every read checks what is left and raises
// EDtpError("Corrupt binary data: ...") instead of running past the end.
class TBlockReader
{
public:
    explicit TBlockReader(const QByteArray& data) : FData(data) {}
    int32_t ReadInt32();
    QString ReadLenPrefixedString();
    QByteArray ReadLenPrefixedStream();
    int64_t Position() const { return FPos; }
    int64_t Remaining() const { return int64_t(FData.size()) - FPos; }
    bool AtEnd() const { return Remaining() <= 0; }

private:
    const QByteArray& FData;
    int64_t FPos = 0;
};

} // namespace plakora
