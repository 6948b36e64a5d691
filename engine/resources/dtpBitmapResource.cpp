#include "engine/resources/dtpBitmapResource.h"

#include "engine/model/dtpError.h"
#include "engine/resources/dtpResourceDecodes.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/storage/dtpReadFailure.h"

#include "platform/imageio/ImageIO.h"

#include <QBuffer>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace plakora {

DTP_IMPLEMENT_RESOURCE_CLASS(TdtpBitmapResource)

namespace {
using TBitmapHolder = TdtpObjectHolder<TBitmap32>;

bool IsLosslessWritable(const QString& AExt)
{
    return AExt == QLatin1String(".png") || AExt == QLatin1String(".bmp") ||
           AExt == QLatin1String(".tif") || AExt == QLatin1String(".tiff") ||
           AExt == QLatin1String(".hck");
}

bool IsJpegExtension(const QString& AExt)
{
    return AExt == QLatin1String(".jpg") || AExt == QLatin1String(".jpeg") ||
           AExt == QLatin1String(".jpe") || AExt == QLatin1String(".jfif");
}

bool IsOpaque(const TBitmap32& ABitmap)
{
    const TColor32* p = ABitmap.Bits();
    const size_t n = size_t(ABitmap.Width()) * size_t(ABitmap.Height());
    for (size_t i = 0; i < n; ++i)
        if ((p[i] >> 24) != 255) return false;
    return true;
}

QByteArray EncodeAs(const TBitmap32& ABitmap, const QString& AExt)
{
    if (AExt == QLatin1String(".hck")) return SaveHckToBytes(ABitmap);
    if (AExt == QLatin1String(".png")) return EncodePng(ABitmap);
    if (AExt == QLatin1String(".bmp")) return EncodeBmp(ABitmap, 32);
    if (IsJpegExtension(AExt)) {
        // At the highest quality and without chroma subsampling, so a change costs little.
        TJpegWriteOptions o;
        o.Quality = 100;
        o.NoSubsampling = true;
        o.OptimizeHuffman = false;
        return EncodeJpeg(ABitmap, o);
    }
    return EncodeTiff(ABitmap);
}
} // namespace

// What the parts of a large picture are drawn from: the survey of the bytes (made anew when
// they, the document size or the owner's turn change), the check of the whole picture and the
// decodes kept for the screen.
struct TdtpBitmapResource::TParts
{
    struct TKey
    {
        uint64_t Generation = 0;
        float Width = 0, Height = 0, Dpi = 0;
        int32_t Turns = 0;
        bool operator==(const TKey&) const = default;
    };
    // A decode of a part: the part asked for, its scale (JPEG: eighths; the others: the output
    // size), the pixels and the part of the picture they cover.
    struct TDecoded
    {
        TRect Region;
        int32_t ScaleX = 0, ScaleY = 0;
        TBitmap32 Bitmap;
        TPictureArea Area;
    };
    TKey Key;
    bool Surveyed = false;
    bool Parts = false; // the bytes are a large picture one of the readers decodes in parts
    TImageFileType Type = TImageFileType::Unknown;
    int32_t Width = 0, Height = 0; // the picture as Bitmap has it
    bool Checked = false;
    std::exception_ptr Error;                // what the check raised
    std::shared_ptr<const TDecoded> Preview; // shared by the resources of the same bytes
    std::unique_ptr<TDecoded> Last;

    // The checks of the last large pictures, shared by every resource that holds the same
    // bytes: the copies of a card that the print preview lays out on its sheet each hold the
    // picture again, and each would decode all of it again for its check.
    struct TSharedCheck
    {
        size_t Hash1 = 0, Hash2 = 0;
        int64_t Size = 0;
        int32_t Turns = 0;
        std::exception_ptr Error;
        std::shared_ptr<const TDecoded> Preview;
    };
    static constexpr size_t cSharedChecks = 4;
    static inline std::mutex SharedLock;
    static inline std::deque<TSharedCheck> SharedChecks;

    int64_t Bytes() const
    {
        int64_t n = 0;
        for (const TDecoded* d : {Preview.get(), static_cast<const TDecoded*>(Last.get())})
            if (d) n += int64_t(d->Bitmap.Width()) * d->Bitmap.Height() * 4;
        return n;
    }
};

namespace {

// The check's decode: the whole picture in at most this many pixels a side (a JPEG at its
// smallest DCT scale).
constexpr int32_t kPreviewSide = 1024;

bool DecodesInParts(TImageFileType T)
{
    return T == TImageFileType::Jpeg || T == TImageFileType::Png || T == TImageFileType::Tiff ||
           T == TImageFileType::Bmp || T == TImageFileType::Gif;
}

} // namespace

TdtpBitmapResource::TdtpBitmapResource()
{
    SetExternalFileMaxSize(MaxPictureFileBytes);
}

TdtpBitmapResource::~TdtpBitmapResource()
{
    // Leave the resource thread's list before this part of the object is gone: a trim calls
    // the overrides.
    ResourceRemove(this);
}

QString TdtpBitmapResource::StorageExtension(const QString& AExtension, bool Opaque)
{
    const QString ext = AExtension.toLower();
    if (ext.isEmpty()) return QStringLiteral(".hck");
    if (IsLosslessWritable(ext)) return ext;
    // A JPEG picture stays JPEG; one that gained transparency keeps it as PNG.
    if (IsJpegExtension(ext)) return Opaque ? ext : QStringLiteral(".png");
    TdtpRasterClassRef cls = FindRasterClass(QStringLiteral("x") + ext);
    if (!cls || !HasRasterOption(GetRasterOptions(cls), ofSaveStream))
        return QStringLiteral(".hck");
    // The other formats that would lose pixels or alpha (GIF's palette, ...).
    return QStringLiteral(".png");
}

TBitmap32* TdtpBitmapResource::ObjectBitmap() const
{
    auto* holder = dynamic_cast<TBitmapHolder*>(FObjectRef.get());
    return holder ? &holder->Object : nullptr;
}

void TdtpBitmapResource::ObjectToStream()
{
    const TBitmap32* bmp = ObjectBitmap();
    if (!bmp || bmp->Empty()) return;
    const QString ext = StorageExtension(Extension(), IsOpaque(*bmp));
    const QByteArray bytes = EncodeAs(*bmp, ext);
    if (ext != Extension()) SetExtension(ext);
    Stream()->Assign(bytes);
}

void TdtpBitmapResource::StreamToObject()
{
    // Bytes beyond what a picture file may hold are not decoded (nor copied for it).
    if (Stream()->size() > MaxPictureFileBytes)
        throw EPictureLimit(PictureFileTooLargeText(Stream()->size(), MaxPictureFileBytes));
    auto holder = std::make_unique<TBitmapHolder>();
    holder->Object.SetDrawMode(dmBlend);
    holder->Object.SetCombineMode(cmMerge);
    Stream()->seek(0);
    LoadBitmapFromStream(*Stream(), Extension(), &holder->Object,
                         TPoint{cMaxDecodeSize, cMaxDecodeSize}, 0, DocumentWidth(),
                         DocumentHeight(), DocumentDpi());
    if (OnBitmapDecoded) OnBitmapDecoded(this, holder->Object);
    FObjectRef = std::move(holder);
}

void TdtpBitmapResource::LoadFromExternalFile()
{
    // A picture file larger than the program reads, or of more pixels than can be decoded, is
    // refused by its size and its header, before its bytes are read and kept.
    if (const QString path = FindExternalFile(); !path.isEmpty()) CheckImageFileLimits(path);
    TdtpRasterClassRef cls = FindRasterClass(FileName());
    if (cls && HasRasterOption(GetRasterOptions(cls), ofLoadStream)) {
        TdtpResource::LoadFromExternalFile();
        return;
    }
    // A format known only for files or claimed by no format: decoded by content and kept as
    // HCK.
    Stream()->Clear();
    const QString path = FindExternalFile();
    if (path.isEmpty()) throw EDtpError(FileMissingText(FileName()));
    const QByteArray bytes = ReadRegularFile(path, MaxPictureFileBytes);
    TBitmap32 bmp;
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    if (THckImage::CanLoad(&buf)) {
        LoadHckFromBytes(bytes, bmp, TPoint{0, 0});
    } else {
        try {
            DecodeImage(bytes, bmp);
        } catch (const EImageIOError& e) {
            throw EDtpError(ReadFailureText(e));
        }
    }
    Stream()->Assign(SaveHckToBytes(bmp));
    SetExtension(QStringLiteral(".hck"));
}

int32_t TdtpBitmapResource::ObjectMemorySize() const
{
    const TBitmap32* bmp = ObjectBitmap();
    const int64_t whole = bmp ? int64_t(bmp->Width()) * bmp->Height() * 4 : 0;
    return int32_t(std::min<int64_t>(whole + (FParts ? FParts->Bytes() : 0), INT32_MAX));
}

void TdtpBitmapResource::Drop()
{
    if (AccessCount() > 0) return;
    {
        TResourceAccess access(*this);
        if (FParts) {
            FParts->Preview.reset();
            FParts->Last.reset();
        }
    }
    TdtpResource::Drop();
}

// --- the picture without its whole bitmap ----------------------------------------------------

int32_t TdtpBitmapResource::DecodeTurns() const
{
    return OnDecodeTurns ? ((OnDecodeTurns(*this) % 4) + 4) % 4 : 0;
}

TdtpBitmapResource::TParts& TdtpBitmapResource::Survey()
{
    if (!FParts) FParts = std::make_unique<TParts>();
    TParts& p = *FParts;
    const TParts::TKey key{uint64_t(Stream()->Generation()), DocumentWidth(), DocumentHeight(),
                           DocumentDpi(), DecodeTurns()};
    if (p.Surveyed && p.Key == key && !ObjectModified()) return p;
    p = TParts{};
    p.Key = key;
    p.Surveyed = true;
    const int64_t size = Stream()->size();
    if (ObjectModified() || size == 0 || size > MaxPictureFileBytes) return p;
    // Only what the whole decode reads with the image readers: the "All images" format, and
    // content of one of the readers that decode in parts.
    const TdtpRasterClassRef cls = FindRasterClass(QStringLiteral("x") + Extension());
    if (cls != &TdtpAllFormat::StaticClass()) return p;
    const QByteArray bytes = Stream()->ToByteArray();
    p.Type = SniffImageType(bytes);
    if (!DecodesInParts(p.Type)) return p;
    TImageInfo info;
    try {
        info = ReadImageInfo(bytes, false);
    } catch (const EImageIOError&) {
        return p; // the whole decode tells the fault
    }
    if (int64_t(info.Width) * info.Height <= cPartsMinPixels) return p;
    // A picture the document size reduces while it is decoded is decoded whole, reduced.
    const TPoint t =
        ImportTargetSize(info.Width, info.Height, DocumentWidth(), DocumentHeight(), DocumentDpi());
    if (t.X != info.Width || t.Y != info.Height) return p;
    const bool across = key.Turns % 2 != 0;
    p.Width = across ? info.Height : info.Width;
    p.Height = across ? info.Width : info.Height;
    p.Parts = true;
    return p;
}

void TdtpBitmapResource::CheckPicture()
{
    TResourceAccess access(*this);
    if (ObjectBitmap()) {
        // A use of the decoded picture, as the whole decode's access is: the resources keep
        // the pictures used last decoded the longest.
        ResourceUpdate(this);
        return;
    }
    if (!ObjectModified()) LoadStream();
    TParts& p = Survey();
    if (!p.Parts) {
        GetObjectRef(); // the whole decode, which raises what it meets
        return;
    }
    if (!p.Checked) {
        p.Checked = true;
        const QByteArray bytes = Stream()->ToByteArray();
        TParts::TSharedCheck shared;
        shared.Hash1 = qHash(bytes, 0x9E3779B97F4A7C15u);
        shared.Hash2 = qHash(bytes, 0xC2B2AE3D27D4EB4Fu);
        shared.Size = bytes.size();
        shared.Turns = p.Key.Turns;
        const auto same = [&](const TParts::TSharedCheck& c) {
            return c.Hash1 == shared.Hash1 && c.Hash2 == shared.Hash2 && c.Size == shared.Size &&
                   c.Turns == shared.Turns;
        };
        {
            const std::lock_guard<std::mutex> lock(TParts::SharedLock);
            for (const TParts::TSharedCheck& c : TParts::SharedChecks)
                if (same(c)) {
                    p.Preview = c.Preview;
                    p.Error = c.Error;
                    if (p.Error) std::rethrow_exception(p.Error);
                    return;
                }
        }
        CountResourceDecode();
        try {
            TDecodeOptions o;
            o.AllowQtFallback = false;
            o.QuarterTurns = p.Key.Turns;
            if (p.Type == TImageFileType::Jpeg) {
                o.ScaleEighths = 1;
            } else {
                const double k = std::min(1.0, double(kPreviewSide) / std::max(p.Width, p.Height));
                o.TargetWidth = std::max(1, int32_t(std::ceil(p.Width * k)));
                o.TargetHeight = std::max(1, int32_t(std::ceil(p.Height * k)));
            }
            auto d = std::make_unique<TParts::TDecoded>();
            TImageInfo info;
            DecodeImage(bytes, d->Bitmap, o, &info);
            d->Bitmap.SetDrawMode(dmBlend);
            d->Bitmap.SetCombineMode(cmMerge);
            d->Region = TRect{0, 0, p.Width, p.Height};
            d->Area = info.Area;
            p.Preview = std::move(d);
            ResourceUpdate(this);
        } catch (const EImageIOError& e) {
            p.Error = std::make_exception_ptr(EUndecodablePicture(e));
        } catch (const std::exception&) {
            p.Error = std::current_exception();
        }
        shared.Preview = p.Preview;
        shared.Error = p.Error;
        const std::lock_guard<std::mutex> lock(TParts::SharedLock);
        TParts::SharedChecks.push_front(std::move(shared));
        if (TParts::SharedChecks.size() > TParts::cSharedChecks) TParts::SharedChecks.pop_back();
    }
    if (p.Error) std::rethrow_exception(p.Error);
}

bool TdtpBitmapResource::PictureSize(int32_t& W, int32_t& H)
{
    W = H = 0;
    TResourceAccess access(*this);
    try {
        CheckPicture();
    } catch (const std::exception&) {
        return false;
    }
    if (const TBitmap32* b = ObjectBitmap()) {
        W = b->Width();
        H = b->Height();
        return !b->Empty();
    }
    if (!FParts || !FParts->Parts || !FParts->Checked || FParts->Error) return false;
    W = FParts->Width;
    H = FParts->Height;
    return true;
}

TdtpBitmapResource::TPicturePart TdtpBitmapResource::PicturePart(const TRect& Region, double ScaleX,
                                                                 double ScaleY, bool Keep)
{
    TResourceAccess access(*this);
    TPicturePart out;
    CheckPicture();
    if (const TBitmap32* b = ObjectBitmap()) {
        // The whole bitmap is there: what was decoded for parts is not needed beside it.
        if (FParts) {
            FParts->Preview.reset();
            FParts->Last.reset();
        }
        out.Bitmap = b;
        out.Whole = true;
        out.Area = TPictureArea{0, 0, double(b->Width()), double(b->Height())};
        return out;
    }
    if (!FParts || !FParts->Parts) return out;
    TParts& p = *FParts;
    const TRect region = IntersectRects(Region, TRect{0, 0, p.Width, p.Height});
    if (region.IsEmpty()) return out;
    const double sx = std::isfinite(ScaleX) && ScaleX > 0 ? ScaleX : 1;
    const double sy = std::isfinite(ScaleY) && ScaleY > 0 ? ScaleY : 1;
    TDecodeOptions o;
    o.AllowQtFallback = false;
    o.QuarterTurns = p.Key.Turns;
    o.Region = region;
    int32_t scaleX = 0, scaleY = 0;
    if (p.Type == TImageFileType::Jpeg) {
        // The smallest DCT scale whose pixels are not coarser than the drawing's.
        scaleX = scaleY = std::clamp(int32_t(std::ceil(8 * std::max(sx, sy) - 1e-6)), 1, 8);
        o.ScaleEighths = scaleX;
    } else {
        // Averaged down to twice the drawing's pixels, which its resampler then takes.
        auto size = [](int32_t n, double s) {
            return std::clamp(int32_t(std::ceil(n * std::min(1.0, 2 * s) - 1e-6)), 1, n);
        };
        scaleX = o.TargetWidth = size(region.Width(), sx);
        scaleY = o.TargetHeight = size(region.Height(), sy);
    }
    if (Keep) {
        // The check's decode of the whole picture, when it is fine enough; else the one kept.
        const TParts::TDecoded* preview = p.Preview.get();
        const bool previewServes =
            preview &&
            (p.Type == TImageFileType::Jpeg
                 ? scaleX <= 1
                 : preview->Bitmap.Width() * double(region.Width()) >= double(scaleX) * p.Width &&
                       preview->Bitmap.Height() * double(region.Height()) >=
                           double(scaleY) * p.Height);
        const TParts::TDecoded* last = p.Last.get();
        const TParts::TDecoded* kept =
            previewServes ? preview
            : last && last->Region == region && last->ScaleX == scaleX && last->ScaleY == scaleY
                ? last
                : nullptr;
        if (kept) {
            out.Bitmap = &kept->Bitmap;
            out.Area = kept->Area;
            return out;
        }
    }
    auto d = std::make_unique<TParts::TDecoded>();
    TImageInfo info;
    CountResourceDecode();
    try {
        DecodeImage(Stream()->ToByteArray(), d->Bitmap, o, &info);
    } catch (const EImageIOError& e) {
        throw EUndecodablePicture(e);
    }
    d->Bitmap.SetDrawMode(dmBlend);
    d->Bitmap.SetCombineMode(cmMerge);
    d->Region = region;
    d->ScaleX = scaleX;
    d->ScaleY = scaleY;
    d->Area = info.Area;
    out.Area = d->Area;
    if (Keep) {
        p.Last = std::move(d);
        out.Bitmap = &p.Last->Bitmap;
        ResourceUpdate(this);
    } else {
        out.Owned = std::make_unique<TBitmap32>(std::move(d->Bitmap));
        out.Bitmap = out.Owned.get();
    }
    return out;
}

void TdtpBitmapResource::BitmapChanged()
{
    TResourceAccess access(*this);
    SetObjectModifiedForChange();
    ObjectChangedStep();
}

TBitmap32* TdtpBitmapResource::Bitmap()
{
    TResourceAccess access(*this);
    GetObjectRef();
    return ObjectBitmap();
}

void TdtpBitmapResource::SetBitmap(const TBitmap32* Value)
{
    TResourceAccess access(*this);
    if (!Value) {
        Clear();
        return;
    }
    // The old bytes are not decoded first: they are replaced anyway, and damaged ones must
    // not stop the replacement.
    TBitmap32* bmp = ObjectBitmap();
    if (!bmp) {
        FObjectRef = std::make_unique<TBitmapHolder>();
        bmp = ObjectBitmap();
        if (Extension().isEmpty()) SetExtension(QStringLiteral(".hck"));
    }
    bmp->Assign(*Value);
    bmp->SetDrawMode(dmBlend);
    bmp->SetCombineMode(cmMerge);
    SetObjectModifiedForChange();
    ResourceUpdate(this);
    ObjectChangedStep();
}

void TdtpBitmapResource::LoadFromBitmap(const TBitmap32* ABitmap, const QString& AExtension)
{
    TResourceAccess access(*this);
    Clear();
    SetExtension(AExtension);
    SetBitmap(ABitmap);
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(this);
}

TFloatRect PartSource(const TdtpBitmapResource::TPicturePart& Part, const TRect& Rect)
{
    if (!Part.Bitmap || !(Part.Area.Width() > 0) || !(Part.Area.Height() > 0)) return {};
    const double fx = Part.Bitmap->Width() / Part.Area.Width();
    const double fy = Part.Bitmap->Height() / Part.Area.Height();
    return TFloatRect{
        float((Rect.Left - Part.Area.Left) * fx), float((Rect.Top - Part.Area.Top) * fy),
        float((Rect.Right - Part.Area.Left) * fx), float((Rect.Bottom - Part.Area.Top) * fy)};
}

} // namespace plakora
