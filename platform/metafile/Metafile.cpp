// Reading EMF and WMF files into checked record lists.
#include "platform/metafile/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plakora {

namespace {

// Turns the bytes of an EMF or WMF into a list of records that point into the object's own copy of
// those bytes. FromBytes takes the copy, tells the format from the first fields and runs ReadEmf
// or ReadWmf, which read the header, work out the picture size and walk the records by their size
// fields. A damaged header throws, while a bad or cut-off record only ends the walk and sets
// FTruncated.
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kMetaSetWindowExt = 0x020C;

int32_t ToPixels96(int64_t v, double unitsPerInch)
{
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative units.
    if (!(unitsPerInch > 0)) return 0;
    const double px = std::fabs(double(v)) * 96.0 / unitsPerInch;
    // Capped before the cast so that the value fits an int32_t. A length of 2540 at 2540 units per
    // inch gives 96.
    return int32_t(std::min(px, 1.0e7) + 0.5);
}

} // namespace

float TRecordReader::F32(uint64_t o) const
{
    const uint32_t u = U32(o);
    float f;
    std::memcpy(&f, &u, 4);
    return std::isfinite(f) ? f : 0.0f;
}

bool TMetafile::IsMetafile(const QByteArray& Bytes)
{
    // Short input needs no check of its own: reads past the end give 0, which matches no
    // signature.
    TRecordReader r(reinterpret_cast<const uint8_t*>(Bytes.constData()),
                    uint32_t(std::min<qsizetype>(Bytes.size(), 64)));
    if (r.U32(0) == kEmrHeader && r.U32(40) == kEmfSignature) return true;
    if (r.U32(0) == kPlaceableKey) return true;
    const uint16_t type = r.U16(0), header = r.U16(2);
    return (type == 1 || type == 2) && header == 9;
}

std::shared_ptr<const TMetafile> TMetafile::FromBytes(const QByteArray& Bytes)
{
    if (Bytes.size() > MetafileLimits::MaxBytes)
        throw EMetafileError(mfTooLarge, "Metafile too large");
    auto m = std::shared_ptr<TMetafile>(new TMetafile());
    m->FBytes = Bytes;
    // The records keep raw pointers into FBytes, so it needs a buffer of its own that nobody else
    // changes, and must not be modified after reading.
    m->FBytes.detach();
    TRecordReader r(reinterpret_cast<const uint8_t*>(m->FBytes.constData()),
                    uint32_t(m->FBytes.size()));
    if (r.U32(0) == kEmrHeader && r.U32(40) == kEmfSignature)
        m->ReadEmf();
    else if (IsMetafile(m->FBytes))
        m->ReadWmf();
    else
        throw EMetafileError(mfNotAMetafile, "Not a metafile");
    return m;
}

void TMetafile::ReadEmf()
{
    FKind = mkEmf;
    const auto* base = reinterpret_cast<const uint8_t*>(FBytes.constData());
    const uint64_t total = uint64_t(FBytes.size());
    TRecordReader h(base, uint32_t(total));
    const uint32_t headerSize = h.U32(4);
    // 88 bytes reach to the end of the last field read below, the four bytes at offset 84.
    if (headerSize < 88 || headerSize > total || headerSize % 4 != 0)
        throw EMetafileError(mfDamagedHeader, "Damaged metafile header");
    FBounds = {h.I32(8), h.I32(12), h.I32(16), h.I32(20)};
    FFrame = {h.I32(24), h.I32(28), h.I32(32), h.I32(36)};
    FHandleCount = std::min<uint32_t>(h.U16(56), MetafileLimits::MaxHandles);
    FDevicePixels = {h.I32(72), h.I32(76)};
    FDeviceMillimeters = {h.I32(80), h.I32(84)};
    // The frame (inclusive, 0.01 mm) gives the size; without one, the bounds in pixels.
    const int64_t fw = int64_t(FFrame.Right) - FFrame.Left,
                  fh = int64_t(FFrame.Bottom) - FFrame.Top;
    if (fw > 0 && fh > 0) {
        FWidth = ToPixels96(fw, 2540);
        FHeight = ToPixels96(fh, 2540);
    } else {
        // The bounds include their last pixel, hence the 1: from 0 to 99 is 100 pixels wide.
        FWidth =
            int32_t(std::clamp<int64_t>(int64_t(FBounds.Right) - FBounds.Left + 1, 0, 10000000));
        FHeight =
            int32_t(std::clamp<int64_t>(int64_t(FBounds.Bottom) - FBounds.Top + 1, 0, 10000000));
    }
    uint64_t pos = 0;
    bool ended = false;
    while (pos + 8 <= total) {
        TRecordReader rr(base + pos, uint32_t(total - pos));
        const uint32_t type = rr.U32(0), size = rr.U32(4);
        // A size under 8 would not cover the type and size fields, and 0 would keep the loop on
        // the same record for ever.
        if (size < 8 || size % 4 != 0 || size > total - pos) {
            FTruncated = true;
            break;
        }
        if (int64_t(FRecords.size()) >= MetafileLimits::MaxRecords) {
            FTruncated = true;
            break;
        }
        // The header at position 0 is left out of the list; the end record is added before the
        // loop stops.
        if (pos > 0 || type != kEmrHeader) FRecords.push_back({type, base + pos + 8, size - 8});
        pos += size;
        if (type == kEmrEof) {
            ended = true;
            break;
        }
    }
    if (!ended) FTruncated = true;
}

void TMetafile::ReadWmf()
{
    FKind = mkWmf;
    const auto* base = reinterpret_cast<const uint8_t*>(FBytes.constData());
    const uint64_t total = uint64_t(FBytes.size());
    uint64_t pos = 0;
    TRecordReader h(base, uint32_t(total));
    if (h.U32(0) == kPlaceableKey) {
        if (total < 22) throw EMetafileError(mfDamagedHeader, "Damaged metafile header");
        FPlaceableBox = {h.I16(6), h.I16(8), h.I16(10), h.I16(12)};
        FPlaceableInch = h.U16(14);
        pos = 22;
    }
    TRecordReader mh(base + std::min(pos, total), uint32_t(total - std::min(pos, total)));
    if (!mh.Has(0, 18) || (mh.U16(0) != 1 && mh.U16(0) != 2) || mh.U16(2) != 9)
        throw EMetafileError(mfDamagedHeader, "Damaged metafile header");
    FHandleCount = std::min<uint32_t>(mh.U16(10), MetafileLimits::MaxHandles);
    pos += 18;
    bool ended = false;
    int32_t extX = 0, extY = 0;
    while (pos + 6 <= total) {
        TRecordReader rr(base + pos, uint32_t(total - pos));
        // WMF sizes count 16-bit words. Widening before doubling keeps a large value from wrapping
        // round.
        const uint64_t size = uint64_t(rr.U32(0)) * 2;
        const uint32_t type = rr.U16(4);
        if (size < 6 || size > total - pos) {
            FTruncated = true;
            break;
        }
        if (int64_t(FRecords.size()) >= MetafileLimits::MaxRecords) {
            FTruncated = true;
            break;
        }
        // Type 0 ends a WMF and, unlike the EMF end record, is not stored.
        if (type == 0) {
            ended = true;
            break;
        }
        FRecords.push_back({type, base + pos + 6, uint32_t(size - 6)});
        // Takes the first window extent whose X is not 0; 10 bytes are the 6 of the record head
        // and two 16-bit parameters, Y before X.
        if (type == kMetaSetWindowExt && extX == 0 && size >= 10) {
            TRecordReader p(base + pos + 6, uint32_t(size - 6));
            extY = p.I16(0);
            extX = p.I16(2);
        }
        pos += size;
    }
    if (!ended) FTruncated = true;
    const TRect& b = FPlaceableBox;
    // A box 1440 units wide at 1440 units per inch gives 96 pixels.
    if (FPlaceableInch > 0 && b.Right != b.Left && b.Bottom != b.Top) {
        FWidth = ToPixels96(int64_t(b.Right) - b.Left, FPlaceableInch);
        FHeight = ToPixels96(int64_t(b.Bottom) - b.Top, FPlaceableInch);
    } else {
        // Without a placeable header the window extent is all there is: taken as pixels.
        FWidth = std::abs(extX);
        FHeight = std::abs(extY);
    }
}

} // namespace plakora
