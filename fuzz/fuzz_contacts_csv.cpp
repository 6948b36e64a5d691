// Reads arbitrary bytes as a CSV contact file. A file that reads writes back and reads again
// as the same sheet.
#include "platform/contacts/CsvFile.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TContactSheet sheet;
    try {
        sheet = ReadCsv(input);
    } catch (const EContactFile&) {
        return 0;
    }
    if (!Utf8Safe(sheet)) return 0; // lone surrogates of UTF-16 input do not survive UTF-8
    if (ReadCsv(WriteCsv(sheet)) != sheet) std::abort();
    return 0;
}
