// Reads arbitrary bytes as a text file dropped on the page. Whatever the bytes, the answer is
// one of the three kinds; a text is not empty, its lines end in CR LF only and no line break
// closes it; the same bytes give the same text.
#include "app/InsertShapes.h"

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
    QString text;
    const TDroppedText kind = DroppedTextToMemo(input, text);
    Check(kind == dtText || kind == dtEmpty || kind == dtNotText);
    if (kind != dtText) {
        Check(text.isEmpty());
        return 0;
    }
    Check(!text.trimmed().isEmpty());
    Check(!text.endsWith(QLatin1String("\r\n")));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') Check(i + 1 < text.size() && text[i + 1] == u'\n');
        if (text[i] == u'\n') Check(i > 0 && text[i - 1] == u'\r');
    }
    QString again;
    Check(DroppedTextToMemo(input, again) == dtText && again == text);
    return 0;
}
