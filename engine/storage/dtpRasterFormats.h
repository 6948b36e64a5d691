// The raster format registry and the image import and export glue of the graphics layer
// that needs image files (LoadImageToBitmap32, ResampleImageStream, SaveBitmap32AsPngOrJpeg).
//
// Format classes derive from TdtpRaster; each class is described by a TdtpRasterClass record
// (its name, its factory and its class-level CanLoad). The registry is one process-wide ordered
// list of TRasterClassHolder entries. RegisterRasterFormats() registers "All images" and
// "HCK Image" in that order; InitializeEngine() calls it.
//
// Streams are QIODevice objects. The stream helpers below never grow a stream: a seek or skip
// past the end of a random-access device is refused (QBuffer::seek would pad a writable buffer
// with zeros).
//
// Keeping source bytes: a load records in TdtpLoadInfo which bytes it consumed, which file
// type they hold and whether the bitmap shows them unchanged (not reduced, not turned). An
// owner that keeps those bytes can store them again as they are while its bitmap is unchanged
// (KeepSourceBytes / EncodeBitmapForStorage), so an image is never re-encoded just because
// its document is saved.
#pragma once

#include "engine/model/dtpError.h"

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/imageio/ImageIO.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace plakora {

// ---- errors --------------------------------------------------------------------------------

// Every raster error (the registry's and the HCK reader's messages).
class ERasterError : public EDtpError
{
public:
    using EDtpError::EDtpError;
};

// The class library's stream read error: a read that gets fewer bytes than it needs.
class EStreamReadError : public EDtpError
{
public:
    EStreamReadError()
        : EDtpError(NamedText(QStringLiteral("strStreamReadError"),
                              QStringLiteral("Stream read error"), {}))
    {
    }
    using EDtpError::EDtpError;
};

// ---- stream helpers (no growth, 64-bit) ------------------------------------------------------

// Reads up to Count bytes; the number read (0 at the end or on error).
int64_t ReadStreamUpTo(QIODevice& s, void* buffer, int64_t count);
// Reads exactly Count bytes or raises EStreamReadError.
void ReadStreamExact(QIODevice& s, void* buffer, int64_t count);
int32_t ReadStreamInt32(QIODevice& s);
// The bytes left from the position to the end; -1 for a sequential device.
int64_t StreamRemaining(const QIODevice& s);
// Moves the position by Count (>= 0) bytes forward; false (position unchanged) when that would
// pass the end. Sequential devices read and discard.
bool SkipStreamBytes(QIODevice& s, int64_t count);
// Sets the position; false (unchanged) when Pos is negative or beyond the end.
bool SeekStreamNoGrow(QIODevice& s, int64_t pos);
// Everything from the position to the end, at most MaxBytes (more raises EStreamReadError).
QByteArray ReadStreamToEnd(QIODevice& s, int64_t maxBytes = int64_t(1) << 31);
void WriteStreamBytes(QIODevice& s, const void* data, int64_t count);
// A write that failed, with the device's reason when there is one and it gives one.
EDtpError StreamWriteError(const QIODevice* s = nullptr);

// ---- options and classes ---------------------------------------------------------------------

enum TdtpRasterOption : uint8_t
{
    ofLoadStream = 0,
    ofLoadFile = 1,
    ofSaveStream = 2,
    ofSaveFile = 3,
    ofHasThumb = 4,
    ofMultiPage = 5,
    ofHasAlpha = 6,
    ofToMetafile = 7,
    ofFlexSize = 8,
    ofLossy = 9,
    ofExif = 10,
    ofIptc = 11,
    ofComment = 12,
    ofNoListing = 13
};
// A set of TdtpRasterOption: bit n = member n.
using TdtpRasterOptions = uint16_t;
constexpr TdtpRasterOptions RasterOption(TdtpRasterOption o)
{
    return static_cast<TdtpRasterOptions>(1u << o);
}
constexpr bool HasRasterOption(TdtpRasterOptions set, TdtpRasterOption o)
{
    return (set & RasterOption(o)) != 0;
}

class TdtpRaster;

// One format class: its name, its factory and its class-level content probe.
struct TdtpRasterClass
{
    const char* ClassName;
    std::unique_ptr<TdtpRaster> (*Create)();
    // Whether the content at S's position is in this format (S may be null); leaves the
    // position where it was.
    bool (*CanLoad)(QIODevice* s);
};
using TdtpRasterClassRef = const TdtpRasterClass*;

// What the last load consumed and found (for owners that keep source bytes).
struct TdtpLoadInfo
{
    TImageFileType FileType = TImageFileType::Unknown; // for "All images"
    QString Extension;      // the extension the content really has (".jpg", ".png", ".hck", ...)
    int64_t StartPosition = 0; // stream position where the image began
    int64_t ByteCount = 0;     // bytes from there that hold the image file
    bool Reduced = false;      // decoded smaller than stored (max size or document size)
    bool Oriented = false;     // turned upright from a recorded orientation
    bool Lossless = false;     // the format stores pixels exactly (PNG, BMP, TIFF, GIF, HCK)
};

// True when the loaded bitmap is the source bytes' image exactly as stored, so that writing the
// source bytes again keeps the image (not reduced, not turned).
inline bool KeepSourceBytes(const TdtpLoadInfo& info)
{
    return info.ByteCount > 0 && !info.Reduced && !info.Oriented &&
           (info.FileType != TImageFileType::Unknown || info.Extension == ".hck");
}

class TdtpRaster
{
public:
    explicit TdtpRaster(TdtpRasterClassRef cls);
    virtual ~TdtpRaster();
    TdtpRaster(const TdtpRaster&) = delete;
    TdtpRaster& operator=(const TdtpRaster&) = delete;

    TdtpRasterClassRef Class() const { return FClass; }

    TdtpRasterOptions Options() const { return FOptions; }
    void SetOptions(TdtpRasterOptions v) { FOptions = v; }
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t v) { FWidth = v; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t v) { FHeight = v; }
    int32_t PageCount() const { return FPageCount; }
    void SetPageCount(int32_t v) { FPageCount = v; }
    int32_t StreamSize() const { return FStreamSize; }
    void SetStreamSize(int32_t v) { FStreamSize = v; }
    const TdtpLoadInfo& LoadInfo() const { return FLoadInfo; }

    // Base: true for anything (also for no stream).
    static bool BaseCanLoad(QIODevice* s);

    virtual void LoadImageFromFile(const QString& fileName, TBitmap32* dib, TPoint maxSize,
                                   int32_t page);
    // Base raises "Loading from stream is not implemented".
    virtual void LoadImageFromStream(QIODevice* s, TBitmap32* dib, TPoint maxSize, int32_t page,
                                     float documentWidth, float documentHeight,
                                     float documentDpi);
    // Base raises "Method not implemented".
    virtual void SaveImageToStream(QIODevice* s, const TBitmap32* dib);
    virtual void SaveImageToFile(const QString& fileName, const TBitmap32* dib);

protected:
    TdtpLoadInfo FLoadInfo;

private:
    TdtpRasterClassRef FClass = nullptr;
    TdtpRasterOptions FOptions = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FPageCount = 1;
    int32_t FStreamSize = 0;
};

// ---- registry --------------------------------------------------------------------------------

struct TRasterClassHolder
{
    TdtpRasterClassRef FClass = nullptr;
    QString FFormatName;
    QString FClassName;
    QString FExtensions; // ".tif;.tiff;" lower case
    TdtpRasterOptions FOptions = 0;
};

// Overwrites the holder of AClass (name, lower-cased extensions, options) or appends one.
void RegisterRasterFormat(TdtpRasterClassRef aClass, const QString& formatName,
                          const QString& extensions, TdtpRasterOptions options);
// The registry in order (a copy).
std::vector<TRasterClassHolder> RasterFormats();
// Empties the registry (tests; FinalizeEngine).
void ClearRasterFormats();
// Registers "All images" and then "HCK Image" (safe to call again: it overwrites).
void RegisterRasterFormats();

TdtpRasterClassRef FindRasterClass(const QString& fileName);
TdtpRasterOptions GetRasterOptions(TdtpRasterClassRef aClass);
QString ExtensionsToMask(const QString& extensions);
QString GetRasterOpenFilter();
QString GetRasterSaveFilter();
// "Name|*.a;*.b|..." to Qt's "Name (*.a *.b);;..." (for QFileDialog).
QString RasterFilterToQt(const QString& filter);

// The "All images" extension list, upper case as the registry lists it (59 entries: 58 upper
// case and "msk").
extern const char* const AllImagesExtensions;

constexpr TdtpRasterOptions AllImagesOptions = 3615;
constexpr TdtpRasterOptions HckImageOptions = 111;

// ---- the one-shot filer ----------------------------------------------------------------------

class TdtpImageFiler
{
public:
    TdtpImageFiler();
    ~TdtpImageFiler();
    TdtpImageFiler(const TdtpImageFiler&) = delete;
    TdtpImageFiler& operator=(const TdtpImageFiler&) = delete;

    const QString& Extension() const { return FExtension; }
    void SetExtension(const QString& v);
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v);
    float DocumentWidth = 0;
    float DocumentHeight = 0;
    float DocumentDpi = 0;
    TPoint MaxSize{4000, 4000};
    int32_t Page = 0;
    QIODevice* Stream = nullptr; // not owned
    int32_t PageCount() const { return FPageCount; }
    int64_t FileSize() const { return FFileSize; }
    // The chosen raster (after a load or save), or null.
    TdtpRaster* Raster() const { return FRaster.get(); }
    // What the last load consumed and found (see TdtpLoadInfo).
    const TdtpLoadInfo& LoadInfo() const;

    void LoadDib(TBitmap32* dib);
    void SaveDib(const TBitmap32* dib);

private:
    void FindLoadRaster();
    void FreeRaster();

    QString FExtension;
    QString FFileName;
    int32_t FPageCount = 0;
    std::unique_ptr<TdtpRaster> FRaster;
    int64_t FFileSize = 0;
};

void LoadBitmapFromStream(QIODevice& stream, const QString& extension, TBitmap32* dib,
                          TPoint maxSize, int32_t page, float documentWidth,
                          float documentHeight, float documentDpi,
                          TdtpLoadInfo* loadInfo = nullptr);
void SaveBitmapToFile(const QString& fileName, const TBitmap32* dib);

// The encoded bytes of a bitmap for storage under Extension: Original unchanged when the bitmap
// is not Modified and Original is not empty (no re-encoding); otherwise the bitmap encoded by
// the raster class of Extension (".hck" when no class saves to a stream). ChosenExtension gets
// the extension the result is stored under.
QByteArray EncodeBitmapForStorage(const TBitmap32& bitmap, const QString& extension,
                                  const QByteArray& original, bool modified,
                                  QString* chosenExtension = nullptr);

// ---- format classes --------------------------------------------------------------------------

// "All images": every format platform/imageio reads; written as PNG or JPEG. Errors of the
// image layer reach the caller as ERasterError with the layer's message. Content with the HCK
// magic (an HCK file under another name or none, which the content probe gives to "All images"
// because it is registered first) is read by the HCK reader at most 4000 x 4000.
class TdtpAllFormat : public TdtpRaster
{
public:
    TdtpAllFormat();
    static const TdtpRasterClass& StaticClass();
    void LoadImageFromStream(QIODevice* s, TBitmap32* dib, TPoint maxSize, int32_t page,
                             float documentWidth, float documentHeight,
                             float documentDpi) override;
    void SaveImageToStream(QIODevice* s, const TBitmap32* dib) override;
};

// ---- image import and export --------------------------------------------------------

// The import size cap: the size an image of ImageW x ImageH is reduced to for
// WidthMM x HeightMM at Dpi (d = min(Dpi, 300)); the image size itself when no reduction
// applies (cap off, or tw >= width and th >= height). The longer side decides the scale,
// and the result never exceeds the image in either direction: an image that is larger than
// the target only in its shorter side keeps its size (an import never enlarges).
TPoint ImportTargetSize(int32_t imageW, int32_t imageH, float widthMM, float heightMM, float dpi);

// Decodes the image file in Data into Target, reduced by the import cap (linear filter).
// Target's OnChange fires at the end, also after a failure. Raises EImageIOError.
void LoadImageToBitmap32(TBitmap32& target, const QByteArray& data, float widthMM,
                         float heightMM, float dpi, TdtpLoadInfo* loadInfo = nullptr);
// The same from the stream's position to its end.
void LoadImageToBitmap32(TBitmap32& target, QIODevice& stream, float widthMM, float heightMM,
                         float dpi, TdtpLoadInfo* loadInfo = nullptr);

// Reads the image file in Source and writes it to Target in the same file format, reduced by
// the import cap and turned upright, with JPEG DCT scaling never below the wanted size. When
// the cap does not reduce the image, Source's bytes are copied unchanged, a recorded
// orientation with them (every reader turns the picture upright). A format without writer
// (GIF, Other) is written as PNG. Returns the type written.
TImageFileType ResampleImageStream(QIODevice& source, QIODevice& target, float widthMM,
                                   float heightMM, float dpi);

// The largest picture file the program reads (a picture's bytes are held whole while its
// card is open); a larger one is refused by its size before it is read.
constexpr int64_t MaxPictureFileBytes = int64_t(256) << 20;

// Refuses the image file at Path when it is larger than MaxPictureFileBytes or its header
// declares more pixels than the readers decode (TBitmap32::MaxPixels, at the picture's full
// size whatever a decode could scale it to), with an ERasterError whose message names the
// size and the limit. Only the header is read (the file is mapped, not loaded), so a huge file
// costs nothing before it is refused. Files that no image reader knows, or that cannot be
// opened, pass the pixel check: reading them reports the fault.
void CheckImageFileLimits(const QString& path);

// PNG (no row filter, level 0) when any pixel's alpha is not 255, else JPEG (quality 100, no
// chroma subsampling, standard Huffman tables); written at the stream's position.
void SaveBitmap32AsPngOrJpeg(const TBitmap32& source, QIODevice& stream);
QByteArray SaveBitmap32AsPngOrJpeg(const TBitmap32& source);

} // namespace plakora
