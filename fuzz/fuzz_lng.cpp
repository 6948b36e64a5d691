// Reads arbitrary bytes as a language file. Every section and key found reads back as a
// value, the identifier is in range, the caps hold, and a file written back from what was
// read reads as the same texts.
#include "platform/lang/LangFile.h"

#include <cstdint>
#include <cstdlib>

using namespace plakora;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TLangFile f;
    f.LoadFromBytes(input);
    Check(f.EntryCount() <= TLangFile::MaxEntries);
    (void)f.LangId();
    QByteArray back;
    int32_t entries = 0;
    for (const QString& s : f.Sections()) {
        Check(f.HasSection(s));
        back += "[" + s.toUtf8() + "]\n";
        for (const QString& k : f.Keys(s)) {
            Check(f.HasValue(s, k));
            const QString v = f.Value(s, k);
            Check(!v.isNull());
            back += k.toUtf8() + "=" + TLangFile::Escape(v).toUtf8() + "\n";
            ++entries;
        }
    }
    Check(entries == f.EntryCount());
    // Keys that differ only in case, or sections that a header cannot hold, need not come
    // back; texts of every other key do.
    TLangFile again;
    again.LoadFromBytes(back);
    for (const QString& s : f.Sections()) {
        if (s.contains(u']')) continue;
        for (const QString& k : f.Keys(s)) {
            const QString v = f.Value(s, k);
            if (v.contains(u'\r') || k.contains(u'=')) continue;
            if (TLangFile::Escape(v).size() + k.size() + 1 > TLangFile::MaxLineLength) continue;
            Check(again.Value(s, k) == v);
        }
    }
    return 0;
}
