// Reads arbitrary bytes as an XLSX workbook and as an ODS spreadsheet (the zip layer, the
// XML parts and the cell readers). Whatever reads stays within the row and column limits.
#include "platform/contacts/OdsFile.h"
#include "platform/contacts/XlsxFile.h"

#include <cstdint>
#include <cstdlib>

using namespace plakora;

namespace {

void CheckSheet(const TContactSheet& S)
{
    const TContactLimits& l = ContactLimits();
    if (S.Header.size() > l.MaxColumns || int64_t(S.Rows.size()) > l.MaxRows) std::abort();
    for (const QStringList& r : S.Rows)
        if (r.size() > l.MaxColumns) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        CheckSheet(ReadXlsx(input));
    } catch (const EContactFile&) {
    }
    try {
        CheckSheet(ReadOds(input));
    } catch (const EContactFile&) {
    }
    return 0;
}
