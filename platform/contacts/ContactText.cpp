// Contact files decoded a piece at a time.
#include "ContactText.h"

#include "ContactSheet.h"

#include "platform/core/NamedText.h"

#include <QByteArrayView>
#include <QFileDevice>

namespace plakora {

namespace {

// Where the bytes can be cut without cutting a UTF-8 sequence: before a lead byte near the end
// whose sequence is not complete yet. Bytes that are no UTF-8 at all are left to the check.
qsizetype Utf8Cut(const char* Bytes, qsizetype N)
{
    for (qsizetype back = 1; back <= 4 && back <= N; ++back) {
        const auto b = uint8_t(Bytes[N - back]);
        if ((b & 0xC0) == 0x80) continue; // a continuation byte
        const qsizetype length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? N - back : N;
    }
    return N;
}

// Where UTF-8 can be cut so that a decoder has nothing pending: after an ASCII byte, or after a
// sequence whose lead byte has all its continuation bytes. Qt's decoder, resumed inside a broken
// sequence, marks fewer bad bytes than it marks in one piece: a piece that ends inside one is cut
// before it, and so on back as long as the byte before the cut leaves something pending.
qsizetype Utf8CleanCut(const char* Bytes, qsizetype N)
{
    qsizetype cut = N;
    while (cut > 0) {
        qsizetype lead = -1;
        for (qsizetype back = 1; back <= 4 && back <= cut; ++back)
            if ((uint8_t(Bytes[cut - back]) & 0xC0) != 0x80) {
                lead = cut - back;
                break;
            }
        if (lead < 0) return cut; // continuation bytes of no sequence: nothing is pending
        const auto b = uint8_t(Bytes[lead]);
        const qsizetype length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (lead + length <= cut) return cut;
        cut = lead;
    }
    return 0;
}

// "The file ... cannot be read" with the device's reason.
EContactFile Unreadable(const QIODevice& Device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&Device);
    return EContactFile(NamedText(QStringLiteral("strContactFileUnreadable"),
                                  QStringLiteral("The file \"%s\" cannot be read: %s"),
                                  {file ? file->fileName() : QString(), Device.errorString()}));
}

} // namespace

TContactTextReader::TContactTextReader(QIODevice& Device, qsizetype PieceBytes)
    : FDevice(Device), FPiece(std::max<qsizetype>(PieceBytes, 4))
{
    FStart = Device.pos();
    FSize = std::max<int64_t>(0, Device.size() - FStart);
    CheckContactInputSize(FSize);
    // The byte-order mark, if any, says the encoding; otherwise the whole file is looked at.
    const QByteArray head = Device.peek(3);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        FEncoding = head.startsWith("\xFF\xFE") ? teUtf16LE : teUtf16BE;
        FTextStart = 2;
    } else if (head.startsWith("\xEF\xBB\xBF")) {
        FEncoding = teUtf8;
        FTextStart = 3;
    } else {
        FEncoding = WholeFileIsUtf8() ? teUtf8 : teCp1250;
    }
    Rewind();
}

qsizetype TContactTextReader::ReadBytes(qsizetype N)
{
    FBytes.resize(N);
    const qint64 got = FDevice.read(FBytes.data(), N);
    if (got < 0) throw Unreadable(FDevice);
    FRead += got;
    // A file that grew since its size was checked is refused as the larger file it now is.
    CheckContactInputSize(FRead);
    FBytes.resize(qsizetype(got));
    return qsizetype(got);
}

bool TContactTextReader::WholeFileIsUtf8()
{
    // Each piece is checked up to its last whole sequence; the rest goes before the next piece.
    QByteArray carry;
    bool valid = true;
    while (valid) {
        if (ReadBytes(FPiece) == 0) break;
        if (!carry.isEmpty()) FBytes.prepend(carry);
        const qsizetype cut = Utf8Cut(FBytes.constData(), FBytes.size());
        valid = QByteArrayView(FBytes.constData(), cut).isValidUtf8();
        carry = FBytes.mid(cut);
    }
    // A sequence cut off by the end of the file is no UTF-8.
    return valid && carry.isEmpty();
}

void TContactTextReader::StartDecoding()
{
    switch (FEncoding) {
    case teUtf16LE:
        FDecoder = QStringDecoder(QStringConverter::Utf16LE);
        break;
    case teUtf16BE:
        FDecoder = QStringDecoder(QStringConverter::Utf16BE);
        break;
    case teUtf8:
    case teCp1250:
        FDecoder = QStringDecoder(QStringConverter::Utf8);
        break;
    }
}

void TContactTextReader::Rewind()
{
    if (!FDevice.seek(FStart + FTextStart)) throw Unreadable(FDevice);
    FRead = FTextStart;
    FCarry.clear();
    StartDecoding();
}

QStringView TContactTextReader::Next()
{
    for (;;) {
        qsizetype n = ReadBytes(FPiece);
        if (FEncoding == teUtf8) {
            // The decoder gets pieces cut where it has nothing pending; the rest goes before the
            // next piece, and at the end of the file it is decoded as the end of the text. Bytes
            // with no clean cut at all are taken whole once they grow long, so that only a broken
            // file without an ASCII character in 64 KiB may decode unlike the whole file.
            const bool end = n == 0;
            if (!FCarry.isEmpty()) {
                FBytes.prepend(FCarry);
                FCarry.clear();
            }
            if (FBytes.isEmpty()) return {};
            if (!end) {
                qsizetype cut = Utf8CleanCut(FBytes.constData(), FBytes.size());
                if (cut == 0 && FBytes.size() > qsizetype(64) << 10) cut = FBytes.size();
                FCarry = FBytes.mid(cut);
                FBytes.truncate(cut);
            }
            n = FBytes.size();
        } else if (n == 0) {
            return {};
        }
        if (FEncoding == teCp1250) {
            FText.resize(n);
            DecodeCp1250(FBytes.constData(), n, FText.data());
            return FText;
        }
        FText.resize(FDecoder.requiredSpace(n));
        const QChar* end = FDecoder.appendToBuffer(FText.data(), FBytes);
        FText.resize(end - FText.constData());
        // A piece that ends inside a character gives its text with the next one.
        if (!FText.isEmpty()) return FText;
    }
}

} // namespace plakora
