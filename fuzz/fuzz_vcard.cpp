// Reads arbitrary bytes as a vCard file. Cards that read write back as vCard 3.0 and read
// again as the same number of rows.
#include "platform/contacts/VCardFile.h"

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TContactSheet sheet;
    try {
        sheet = ReadVCards(input);
    } catch (const EContactFile&) {
        return 0;
    }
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
