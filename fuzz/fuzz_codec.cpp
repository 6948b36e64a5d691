// The byte codec: arbitrary bytes unpacked with an expected length from the first two bytes
// (errors only as ECodecError), and every input packed and unpacked back to itself.
#include "engine/storage/dtpCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int64_t expected = (int64_t(data[0]) << 8 | data[1]) * 4;
    try {
        const QByteArray out = UnpackBytes(data + 2, int64_t(size - 2), expected);
        if (out.size() != expected) std::abort();
    } catch (const ECodecError&) {
    }
    std::vector<uint8_t> rle;
    try {
        RleDecode(data, int64_t(size), rle, int64_t(size) * 64);
    } catch (const ECodecError&) {
    }
    const QByteArray packed = PackBytes(data, int64_t(size));
    const QByteArray back = UnpackBytes(packed, int64_t(size));
    if (back.size() != qsizetype(size) || std::memcmp(back.constData(), data, size) != 0)
        std::abort();
    std::vector<uint8_t> planes(size), merged(size);
    const int e = 1 + data[0] % 8;
    SplitPlanes(data, planes.data(), int64_t(size), e);
    MergePlanes(planes.data(), merged.data(), int64_t(size), e);
    if (std::memcmp(merged.data(), data, size) != 0) std::abort();
    return 0;
}
