// A contact file read as text one piece at a time, so that a file of any length takes the same
// memory. The encoding is decided for the whole file as DecodeContactText decides it: a
// byte-order mark (UTF-16 either order, UTF-8); else UTF-8 when every byte of the file is valid
// UTF-8, which one pass over the bytes tells before any text is given; else Windows-1250. Each
// piece of bytes read is decoded into one buffer that is used again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <cstdint>

class QIODevice;

namespace plakora {

class TContactTextReader
{
public:
    // Reads Device from its position now, which is where Rewind goes back to; it must be open
    // and seekable (a file, a buffer). Raises EContactFile when more bytes remain than a contact
    // file may have (see ContactLimits) or the device fails. PieceBytes is the size of each
    // read (tests give small ones to cut the text anywhere).
    explicit TContactTextReader(QIODevice& Device, qsizetype PieceBytes = qsizetype(256) << 10);
    TContactTextReader(const TContactTextReader&) = delete;
    TContactTextReader& operator=(const TContactTextReader&) = delete;

    // The next piece of text, empty at the end of the file; valid until the next call.
    QStringView Next();
    // Back to the first character.
    void Rewind();
    // Bytes read of the file since the start (or the last rewind), and the file's size from
    // the starting position.
    int64_t BytesRead() const { return FRead; }
    int64_t Size() const { return FSize; }

private:
    enum TEncoding : uint8_t
    {
        teUtf16LE,
        teUtf16BE,
        teUtf8,
        teCp1250
    };
    // Reads up to N bytes into FBytes; raises EContactFile on a failure or beyond the limit.
    qsizetype ReadBytes(qsizetype N);
    bool WholeFileIsUtf8();
    void StartDecoding();

    QIODevice& FDevice;
    qsizetype FPiece;
    int64_t FStart = 0;
    int64_t FSize = 0;
    int64_t FRead = 0;
    int64_t FTextStart = 0; // after the byte-order mark
    TEncoding FEncoding = teUtf8;
    QStringDecoder FDecoder;
    QByteArray FBytes;
    QByteArray FCarry; // UTF-8 bytes held back for the next piece
    QString FText;
};

} // namespace plakora
