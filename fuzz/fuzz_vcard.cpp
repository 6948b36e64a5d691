// Reads arbitrary bytes as a vCard file. Read in small pieces it gives the same cards or the
// same refusal as read whole; cards that read write back as vCard 3.0 and read again as the
// same number of rows.
#include "platform/contacts/VCardFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QString refusal;
    TContactSheet inPieces;
    {
        QBuffer b;
        b.setData(input);
        b.open(QIODevice::ReadOnly);
        try {
            TVCardRows rows(b, 5);
            inPieces = ReadAllContactRows(rows);
        } catch (const EContactFile& e) {
            refusal = e.Message();
        }
    }
    TContactSheet sheet;
    try {
        sheet = ReadVCards(input);
    } catch (const EContactFile& e) {
        if (e.Message() != refusal) std::abort();
        return 0;
    }
    if (!refusal.isEmpty() || inPieces != sheet || inPieces.LeftOut != sheet.LeftOut) std::abort();
    if (sheet.Header != VCardColumns()) std::abort();
    for (const QStringList& r : sheet.Rows)
        if (r.size() != VCardColumns().size()) std::abort();
    try {
        if (ReadVCards(WriteVCards(sheet)).Rows.size() != sheet.Rows.size()) std::abort();
    } catch (const EContactFile&) {
        std::abort();
    }
    return 0;
}
