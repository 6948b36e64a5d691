// The HCK reader over arbitrary bytes: the first two bytes give the maximum size (in steps of
// 64 pixels, 0 = full size) and the page; the rest is the file. Only the engine's errors may
// leave the reader.
#include "engine/storage/dtpHckFormat.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int32_t max = int32_t(data[0]) * 64;
    const int32_t page = data[1] % 4;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    buffer.open(QIODevice::ReadWrite); // writable: a seek past the end would grow it
    const qint64 before = buffer.size();
    TBitmap32 out;
    try {
        THckImage hck;
        hck.LoadImageFromStream(&buffer, &out, TPoint{max, max}, page, 0, 0, 0);
        if (max > 0 && (out.Width() > max || out.Height() > max)) std::abort();
        // What was read writes and reads back the same.
        if (!out.Empty()) {
            TBitmap32 again;
            LoadHckFromBytes(SaveHckToBytes(out), again);
            if (again.Width() != out.Width() ||
                std::memcmp(again.Bits(), out.Bits(), size_t(out.Width()) * out.Height() * 4) != 0)
                std::abort();
        }
    } catch (const EDtpError&) {
    }
    if (buffer.size() != before) std::abort();
    return 0;
}
