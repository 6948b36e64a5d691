// Reads arbitrary bytes as a CSV contact file. Read in small pieces it gives the same rows or
// the same refusal as read whole; a file that reads writes back and reads again as the same
// sheet.
#include "platform/contacts/CsvFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

namespace {

bool Utf8Safe(const TContactSheet& S)
{
    auto ok = [](const QStringList& l) {
        for (const QString& c : l)
            if (QString::fromUtf8(c.toUtf8()) != c) return false;
        return true;
    };
    if (!ok(S.Header)) return false;
    for (const QStringList& r : S.Rows)
        if (!ok(r)) return false;
    return true;
}

// The rows read in pieces of Piece bytes, or the refusal's text.
QString ReadInPieces(const QByteArray& Input, qsizetype Piece, TContactSheet& Sheet)
{
    QBuffer b;
    b.setData(Input);
    b.open(QIODevice::ReadOnly);
    try {
        TCsvRows rows(b, Piece);
        Sheet = ReadAllContactRows(rows);
    } catch (const EContactFile& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TContactSheet sheet;
    TContactSheet inPieces;
    const QString refusal = ReadInPieces(input, 5, inPieces);
    try {
        sheet = ReadCsv(input);
    } catch (const EContactFile& e) {
        if (e.Message() != refusal) std::abort();
        return 0;
    }
    if (!refusal.isEmpty() || inPieces != sheet) std::abort();
    if (!Utf8Safe(sheet)) return 0; // lone surrogates of UTF-16 input do not survive UTF-8
    if (ReadCsv(WriteCsv(sheet)) != sheet) std::abort();
    return 0;
}
