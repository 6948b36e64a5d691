#include "engine/resources/dtpBitmapResource.h"

#include "engine/model/dtpError.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/storage/dtpReadFailure.h"

#include "platform/imageio/ImageIO.h"

#include <QBuffer>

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
    return bmp ? int32_t(int64_t(bmp->Width()) * bmp->Height() * 4) : 0;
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

} // namespace plakora
