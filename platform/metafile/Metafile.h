// TMetafile: an enhanced (EMF) or Windows (WMF, with or without its placeable header)
// metafile read from bytes into a checked list of records. Every record's size and place is
// checked against the bytes; a file that ends early keeps the records that are whole. It
// does not draw: the player (MetafilePlayer.h) does.
#pragma once

#include "platform/gfx/GfxTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace plakora {

// Why the reader refuses a metafile; the program words each reason in the user's language.
enum TMetafileFault : uint8_t
{
    mfOther = 0,
    mfTooLarge,
    mfNotAMetafile,
    mfDamagedHeader
};

class EMetafileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    EMetafileError(TMetafileFault Fault, const char* What) : std::runtime_error(What), FFault(Fault)
    {
    }
    TMetafileFault Fault() const { return FFault; }

private:
    TMetafileFault FFault = mfOther;
};

enum TMetafileKind : uint8_t
{
    mkEmf = 0,
    mkWmf = 1
};

// One record: its type (the EMR_ or META_ number) and its parameter bytes (after the type
// and size fields), which lie inside the metafile's bytes.
struct TMetafileRecord
{
    uint32_t Type = 0;
    const uint8_t* Data = nullptr;
    uint32_t Size = 0;
};

namespace MetafileLimits {
// Cliparts are a few megabytes; beyond this a file is refused before it is read.
inline constexpr int64_t MaxBytes = int64_t(64) << 20;
inline constexpr int64_t MaxRecords = int64_t(4) << 20;
// Objects a metafile may create (handle table slots).
inline constexpr uint32_t MaxHandles = 65535;
} // namespace MetafileLimits

class TMetafile
{
public:
    // Reads the bytes; raises EMetafileError when they are no metafile this reader knows.
    static std::shared_ptr<const TMetafile> FromBytes(const QByteArray& Bytes);
    // Whether the bytes start like an EMF or a WMF.
    static bool IsMetafile(const QByteArray& Bytes);

    TMetafileKind Kind() const { return FKind; }
    // The picture's size in pixels at 96 dots per inch.
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    const std::vector<TMetafileRecord>& Records() const { return FRecords; }
    uint32_t HandleCount() const { return FHandleCount; }
    // The file ended inside a record (or before its end record): the records before it are
    // kept.
    bool Truncated() const { return FTruncated; }

    // EMF: the frame in 0.01 mm, the bounds and the reference device in pixels and mm.
    TRect Frame() const { return FFrame; }
    TRect Bounds() const { return FBounds; }
    TPoint DevicePixels() const { return FDevicePixels; }
    TPoint DeviceMillimeters() const { return FDeviceMillimeters; }
    // WMF: the placeable header's box in logical units and its units per inch (0 without).
    TRect PlaceableBox() const { return FPlaceableBox; }
    int32_t PlaceableInch() const { return FPlaceableInch; }

private:
    void ReadEmf();
    void ReadWmf();

    QByteArray FBytes;
    TMetafileKind FKind = mkEmf;
    std::vector<TMetafileRecord> FRecords;
    uint32_t FHandleCount = 0;
    bool FTruncated = false;
    int32_t FWidth = 0, FHeight = 0;
    TRect FFrame, FBounds, FPlaceableBox;
    TPoint FDevicePixels, FDeviceMillimeters;
    int32_t FPlaceableInch = 0;
};

// Little-endian reads from record parameters; out of range reads give 0.
class TRecordReader
{
public:
    TRecordReader(const uint8_t* data, uint32_t size) : FData(data), FSize(size) {}
    explicit TRecordReader(const TMetafileRecord& r) : FData(r.Data), FSize(r.Size) {}
    uint32_t Size() const { return FSize; }
    const uint8_t* Data() const { return FData; }
    bool Has(uint64_t offset, uint64_t count) const { return offset + count <= FSize; }
    uint32_t U32(uint64_t o) const
    {
        if (!Has(o, 4)) return 0;
        return uint32_t(FData[o]) | uint32_t(FData[o + 1]) << 8 | uint32_t(FData[o + 2]) << 16 |
               uint32_t(FData[o + 3]) << 24;
    }
    int32_t I32(uint64_t o) const { return int32_t(U32(o)); }
    uint16_t U16(uint64_t o) const
    {
        if (!Has(o, 2)) return 0;
        return uint16_t(FData[o] | FData[o + 1] << 8);
    }
    int16_t I16(uint64_t o) const { return int16_t(U16(o)); }
    uint8_t U8(uint64_t o) const { return Has(o, 1) ? FData[o] : 0; }
    float F32(uint64_t o) const;

private:
    const uint8_t* FData;
    uint32_t FSize;
};

} // namespace plakora
